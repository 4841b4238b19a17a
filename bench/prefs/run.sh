#!/usr/bin/env bash
# The preference step on the worst preference files that the size bound lets in, under Wine:
#
#   bash bench/prefs/run.sh [runs]        (default 5)
#
# For each case of prefs_bench (see bench/prefs/prefs_bench.cpp): the step's times inside one
# process, then `runs` whole installs by install_bench (the engine's install() as the window's
# worker calls it) into a fresh application-data folder whose only preference file is that case's,
# each printing the install's time and the whole process's peak working set. A first line of
# installs without any preference file gives the baseline. Uses the Windows build in
# PEL_BENCH_WIN (build/win), the test prefix, and PEL_BENCH_OUT (build/bench-prefs) for its files.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
runs=${1:-5}
win=$(realpath -m "${PEL_BENCH_WIN:-$root/build/win}")
out=$(realpath -m "${PEL_BENCH_OUT:-$root/build/bench-prefs}")
cmake --build "$win" --target prefs_bench install_bench >/dev/null
mkdir -p "$out"

source scripts/wine-env.sh
pel_start_display
trap pel_stop_display EXIT
pel_prepare_prefix
winpath() { echo "Z:$(realpath -m "$1" | sed 's|/|\\|g')"; }

# install <label> [case]: `runs` installs, the case's file (if any) as the only preference file.
install() {
  for i in $(seq "$runs"); do
    local appdata="$out/appdata" key="Software\\PelmoraBench-prefs-$$-$i"
    rm -rf "$appdata"
    mkdir -p "$appdata/Adobe/After Effects/24.0"
    if [ -n "${2:-}" ]; then
      wine "$win/prefs_bench.exe" write "$2" "$(winpath "$appdata/Adobe/After Effects/24.0/Prefs.txt")"
    fi
    echo "$1 install $i: $(wine "$win/install_bench.exe" "$(winpath "$appdata")" "$key\\Adobe")"
    wine reg delete "HKCU\\$key" /f >/dev/null 2>&1 || true
    rm -rf "$appdata"
  done
}

echo "prefs bench, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
install none
for c in linefeeds utf16-crlf one-line rewrite; do
  wine "$win/prefs_bench.exe" "$c" "$(winpath "$out")" "$runs"
  install "$c" "$c"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
