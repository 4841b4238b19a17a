#!/usr/bin/env bash
# The whole benchmark in one command: builds what it needs, makes the large test extension and
# the NSIS installers, then measures under Wine, side by side, and prints the figures (also kept
# in $out/results.txt). See docs/benchmarks.md.
#
#   bash bench/run.sh [runs]        (default 9 runs of each contender)
#
# Where things go, each with a default that keeps to the repository's build/ folder:
#   PEL_BENCH_HOST    native build with the payload packer     (build/host)
#   PEL_BENCH_WIN     Windows build, Release                   (build/win)
#   PEL_BENCH_OUT     generated extension, installers, results (build/bench)
#   PEL_BENCH_PREFIX  Wine prefix used for every run           (build/bench/wineprefix)
#   PEL_DISPLAY_NUMBER  first Xvfb display number to try       (97)
#   PEL_BENCH_BEFORE  a git revision to compare with: its installer, engine and bare window are
#                     built from that revision's files (in $PEL_BENCH_OUT/before-src and
#                     before-win) and run in the same rounds as this tree's    (none)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-9}
host=$(realpath -m "${PEL_BENCH_HOST:-$root/build/host}")
win=$(realpath -m "${PEL_BENCH_WIN:-$root/build/win}")
out=$(realpath -m "${PEL_BENCH_OUT:-$root/build/bench}")
jobs=${PEL_JOBS:-2}

bash scripts/setup.sh
if ! dpkg-query -W -f='${Status}' nsis 2>/dev/null | grep -q "install ok installed"; then
  echo "bench: installing nsis"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nsis
fi

echo "bench: building"
cmake -S . -B "$host" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$host" -j "$jobs" --target pelmora-payload >/dev/null
cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPEL_HOST_TOOLS="$host" >/dev/null
programs=(pelmora-setup install_bench bench_compare bench_empty bench_window payload_bench)
cmake --build "$win" -j "$jobs" --target "${programs[@]}" >/dev/null
before=${PEL_BENCH_BEFORE:-}
before_args=()
if [ -n "$before" ]; then
  # The other revision's files only, outside this repository's worktrees; its own build folder,
  # with this build's payload compiled in, so that both install the very same bytes.
  echo "bench: building $before for the comparison"
  rm -rf "$out/before-src" "$out/programs-before"
  mkdir -p "$out/before-src" "$out/programs-before"
  git archive "$before" | tar -x -C "$out/before-src"
  cmake -S "$out/before-src" -B "$out/before-win" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$out/before-src/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DPEL_HOST_TOOLS="$host" -DPEL_PAYLOAD="$win/payload.bin" >/dev/null
  before_programs=(pelmora-setup install_bench bench_window)
  cmake --build "$out/before-win" -j "$jobs" --target "${before_programs[@]}" >/dev/null
  for p in "${before_programs[@]}"; do cp "$out/before-win/$p.exe" "$out/programs-before/"; done
fi

echo "bench: making the large extension and the NSIS installers"
rm -rf "$out/large" "$out/programs" "$out/nsis"
mkdir -p "$out/programs" "$out/nsis"
/usr/bin/python3 bench/make_large_extension.py assets/extension "$out/large"
"$host/pelmora-payload" pack "$out/large" "$out/large-payload.bin"
# The large extension fills the container's limits and has no room for the panel's signature,
# which it does not need: no host loads it. `list` makes every check of `verify` but that one.
"$host/pelmora-payload" list "$out/large-payload.bin" >/dev/null
for p in "${programs[@]}"; do cp "$win/$p.exe" "$out/programs/"; done
nsis() {  # <compressor> <source folder> <installer>, both absolute: makensis works in the
  # script's own folder
  makensis -V1 -DSOURCE="$2" -DOUTFILE="$3" "$root/bench/nsis/extension-$1.nsi"
}
nsis zlib "$win/signed-extension" "$out/nsis/nsis-zlib.exe"
nsis lzma "$win/signed-extension" "$out/nsis/nsis-lzma.exe"
nsis zlib "$out/large" "$out/nsis/nsis-zlib-large.exe"
nsis lzma "$out/large" "$out/nsis/nsis-lzma-large.exe"

source scripts/wine-env.sh
export WINEPREFIX=${PEL_BENCH_PREFIX:-$out/wineprefix}
# Always a display of our own: the start-up figures then do not depend on a desktop's compositor.
# Started before the prefix, so that Wine's desktop process finds it.
PEL_FORCE_XVFB=1 pel_start_display
trap pel_stop_display EXIT
pel_prepare_prefix

winpath() { echo "Z:$(realpath "$1" | sed 's|/|\\|g')"; }

{
  echo "Pelmora benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)"
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
    "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo), $(wine --version)," \
    "NSIS $(makensis -VERSION)"
  echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  bash bench/size_report.sh "$win" "$out"
  echo
  echo "Extraction alone (payload_bench, inside one process):"
  wine "$out/programs/payload_bench.exe" "$runs" "$(winpath "$out/large-payload.bin")"
  if [ -n "$before" ]; then
    before_args=(--before "$(winpath "$out/programs-before")")
    x86_64-w64-mingw32-strip -o "$out/before-stripped.exe" "$out/before-win/pelmora-setup.exe"
    # The same payload, picture and icon as this build's: only the code differs.
    echo "  our code size of $before (the same measure)" \
      "$(($(stat -c %s "$out/before-stripped.exe") - $(stat -c %s "$win/payload.bin") -
        $(stat -c %s assets/guide.jpg) - $(stat -c %s assets/icon.ico))) bytes"
  fi
  wine "$out/programs/bench_compare.exe" "${before_args[@]}" "$runs" "$(winpath "$out/programs")" \
    "$(winpath "$out/nsis")" "$(winpath "$win/signed-extension")" "$(winpath "$out/large")" \
    "$(winpath "$out/large-payload.bin")"
  echo
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
} 2>&1 | tee "$out/results.txt"
