# Sourced by the end-to-end scripts after they set `root`, with a name for their work folder:
#
#   source "$root/e2e/wine_script.sh" <name>
#
# uses the display and Wine prefix that scripts/test.sh set up, or starts a display of the
# script's own when it runs alone; makes the throw-away folder $work; and at exit removes $work
# and stops only what it started (test.sh stops its own display and Wine server). winpath gives
# the Windows form (drive Z:) of a Unix path.
source "$root/scripts/wine-env.sh"
pel_script_own_display=
if [ -z "${DISPLAY:-}" ]; then
  pel_script_own_display=1
  pel_start_display
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/pel-$1.XXXXXX")
pel_script_cleanup() {
  rm -rf "$work"
  if [ -n "$pel_script_own_display" ]; then pel_stop_display; fi
}
trap pel_script_cleanup EXIT
pel_prepare_prefix

winpath() { echo "Z:$(realpath -m "$1" | sed 's|/|\\|g')"; }
