#!/usr/bin/env bash
# A new panel version released as its maker would: a copy of the tree whose extension has another
# version and menu text in its manifest, and nothing else changed, released with the signature
# tests' throw-away key; then
#   - the release reports that version,
#   - pelmora-payload verify accepts the released installer (and refuses an executable that holds
#     no container), and identity reads the new version and menu text from it,
#   - the launch picture compiled in is the one drawn for the new menu text, the same bytes as a
#     second drawing,
#   - the released installer, run under Wine into a throw-away profile, shows the version in its
#     title and the menu text in its completion note (a screenshot of the completion view is kept
#     as <screenshot folder>/release-5.1-succeeded.png).
#
#   bash scripts/release_panel_version_test.sh release <work folder> <native build with pelmora-payload>
#                                              <e2e_install.exe>
#   bash scripts/release_panel_version_test.sh install <work folder> <e2e_install.exe>
#                                              <screenshot folder>
#
# Two steps, two tests: the release and its checks (native, beside other tests), then the run
# under Wine, which must run alone. The work folder holds the release from one to the other; the
# second removes it.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
step=$1
work=$(realpath -m "$2")
export LC_ALL=C

version=5.1.0
title="Pelmora 5.1"
menu="Pelmora 模板表达式修复 V5.1"
setup=$work/dist/pelmora-setup.exe

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  if ((failures)); then
    echo "$failures failures"
    exit 1
  fi
  echo "panel version $version, $step: all checks passed"
  exit 0
}

if [ "$step" = release ]; then
  host=$(realpath "$3")
  driver=$(realpath "$4")
  rm -rf "$work"
  mkdir -p "$work"
  # A failed step leaves no work folder behind; after a success the install step needs it.
  trap 'rm -rf "$work"' EXIT
  source "$root/scripts/tree-copy.sh"
  pel_copy_tree "$root" "$work/src"
  manifest=$work/src/assets/extension/CSXS/manifest.xml
  sed -i "s/ExtensionBundleVersion=\"[^\"]*\"/ExtensionBundleVersion=\"$version\"/;
          s|<Menu>[^<]*</Menu>|<Menu>$menu</Menu>|" "$manifest"
  grep -q "ExtensionBundleVersion=\"$version\"" "$manifest" && grep -qF "<Menu>$menu</Menu>" "$manifest" ||
    { echo "FAIL: the scratch manifest was not changed"; exit 1; }

  echo "== release of $version"
  export SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
  if ! (cd "$work/src" && PEL_PANEL_SIGN_PFX=signature/testdata/throwaway.p12 \
    PEL_PANEL_SIGN_PASSWORD_FILE=signature/testdata/throwaway.password \
    PEL_RELEASE_BUILD="$work/build" PEL_RELEASE_HOST_TOOLS="$host" \
    bash scripts/release.sh --out "$work/dist") >"$work/release.log" 2>&1; then
    cat "$work/release.log"
    echo "FAIL: the release failed"
    exit 1
  fi
  cat "$work/release.log"
  grep -q "^release: Pelmora $version, commit " "$work/release.log" ||
    fail "the release does not report Pelmora $version"

  echo "== pelmora-payload verify on the released installer"
  if answer=$("$host/pelmora-payload" verify "$setup" 2>&1); then
    echo "$answer"
    grep -q "^panel signature: valid$" <<<"$answer" || fail "verify does not say that the panel is valid"
  else
    echo "$answer"
    fail "verify refuses the released installer"
  fi
  echo "== pelmora-payload verify on an executable without a container"
  if answer=$("$host/pelmora-payload" verify "$driver" 2>&1); then
    fail "verify accepts $driver"
  else
    echo "$answer"
    grep -qF "$driver 中没有安装包" <<<"$answer" || fail "the refusal does not say that there is no container"
  fi
  echo "== the manifest inside the released installer"
  "$host/pelmora-payload" show "$setup" CSXS/manifest.xml | grep -qF "<Menu>$menu</Menu>" ||
    fail "the installer's container does not hold the new manifest"
  identity=$("$host/pelmora-payload" identity "$setup") || fail "identity refuses the released installer"
  grep -qxF "bundle-version=$version" <<<"$identity" && grep -qxF "menu=$menu" <<<"$identity" ||
    fail "identity does not read $version and $menu from the released installer"

  echo "== the launch picture"
  drawn=$work/build/win/generated/assets/guide.jpg
  /usr/bin/python3 "$root/tools/assets/draw_guide.py" --menu "$menu" --out "$work/again.jpg" >/dev/null ||
    fail "draw_guide.py cannot draw the new menu text"
  cmp -s "$drawn" "$work/again.jpg" || fail "the build's picture is not what draw_guide.py draws for the menu text"
  cmp -s "$drawn" "$root/assets/guide.jpg" && fail "the build's picture is the shipped one, drawn for the old menu text"

  ((failures)) || trap - EXIT
  finish
fi

[ "$step" = install ] || { echo "usage: release_panel_version_test.sh release|install <work folder> ..."; exit 2; }
driver=$(realpath "$3")
shots=$(realpath -m "$4")
[ -f "$setup" ] || { echo "FAIL: no released installer at $setup: run the release step first"; exit 1; }
own_display=
cleanup() {
  rm -rf "$work"
  if [ -n "$own_display" ]; then pel_stop_display; fi
}
trap cleanup EXIT
echo "== the released installer under Wine"
source "$root/scripts/wine-env.sh"
if [ -z "${DISPLAY:-}" ]; then
  own_display=1
  pel_start_display
fi
pel_prepare_prefix
winpath() { echo "Z:$(realpath -m "$1" | sed 's|/|\\|g')"; }
mkdir -p "$work/Roaming" "$shots"
shown=$(wine "$driver" "$(winpath "$setup")" "$(winpath "$work/Roaming")" \
  "$(winpath "$shots/release-5.1-succeeded.png")" | tr -d '\r')
echo "$shown"
grep -qxF "title: $title" <<<"$shown" || fail "the window's title is not $title"
grep -qxF "note: 请重启 AE，再从「窗口 → 扩展」打开下方扩展。 / $menu" <<<"$shown" ||
  fail "the completion note does not name $menu"
grep -q "ExtensionBundleVersion=\"$version\"" \
  "$work/Roaming/Adobe/CEP/extensions/com.tovaneae.pelmora/CSXS/manifest.xml" ||
  fail "the installed panel is not $version"

finish
