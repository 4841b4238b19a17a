#!/usr/bin/env bash
# Builds everything: first the native tree (build/host: build-time tools, sanitizer tests,
# fuzzers), then the Windows tree (build/win), which uses the native packer and signs the panel
# with the certificate that scripts/panel-signing.sh takes from the environment (or one of the
# build's own).
#
# PEL_BUILD_HOST_TOOLS names a native build that has pelmora-payload already: the native tree is
# then not built, and the Windows tree uses that packer (as PEL_RELEASE_HOST_TOOLS does for a
# release).
#
# A refused build ends with its reason as the last lines, and leaves no installer or payload of
# an earlier build where the new ones would be: a maker who missed the message cannot ship the
# old panel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${PEL_JOBS:-$(nproc)}
source scripts/panel-signing.sh
source scripts/refusal.sh
pel_panel_certificate
pel_panel_check build/win/panel-key

host=${PEL_BUILD_HOST_TOOLS:-}
if [ -z "$host" ]; then
  host=$root/build/host
  cmake -S . -B build/host -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/host -j "$jobs"
fi
host=$(realpath "$host")

mkdir -p build/win
log=build/win/build.log
: >"$log"
# The panel first (signed, packed, verified, its identity read): a panel that the build refuses
# stops it within seconds, before a minute of compiling that would be thrown away.
if ! { cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPEL_HOST_TOOLS="$host" "${pel_panel_cmake_args[@]}" \
  ${PEL_WIN_CMAKE_ARGS:-} >>"$log" 2>&1 &&
  cmake --build build/win -j "$jobs" --target pel_panel_identity_files 2>&1 | tee -a "$log" &&
  cmake --build build/win -j "$jobs" 2>&1 | tee -a "$log"; }; then
  rm -f build/win/pelmora-setup.exe build/win/payload.bin
  pel_refused build "$root/$log"
  exit 1
fi
