#!/usr/bin/env bash
# Builds the shipped installer from a clean build folder of its own and writes it, signed when a
# certificate is given, with its digest:
#
#   bash scripts/release.sh [--out DIR]          (DIR defaults to dist/)
#
# writes DIR/pelmora-setup.exe and DIR/SHA256SUMS (checked with `cd DIR && sha256sum -c
# SHA256SUMS`) and prints the version, size, digest and whether the file is signed. Both files
# are made elsewhere and moved into DIR only when everything has succeeded.
#
# Two releases of one commit are byte for byte the same, whatever the folders, the time, the
# user or the locale (`scripts/release_reproducible_test.sh` checks it). The pinned time comes
# from SOURCE_DATE_EPOCH, or else from the commit's time.
#
#   PEL_SIGN_PFX, PEL_SIGN_PASSWORD_FILE   sign with this PKCS#12 file (both or neither)
#   PEL_TIMESTAMP_URL                      add an RFC 3161 time stamp from this server
#   PEL_RELEASE_BUILD                      the build folder (build/release), emptied first
#   PEL_RELEASE_HOST_TOOLS                 a native build that has the packer already, instead
#                                          of building one in the build folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Nothing from the caller's environment may reach the bytes.
export LC_ALL=C TZ=UTC
umask 022

out=$root/dist
while (($#)); do
  case $1 in
    --out)
      [ $# -ge 2 ] || { echo "release: --out needs a folder" >&2; exit 2; }
      out=$2
      shift 2
      ;;
    *)
      echo "usage: bash scripts/release.sh [--out DIR]" >&2
      exit 2
      ;;
  esac
done
# Folders given relative are taken from where the command was given.
out=$(realpath -m "$out")
build=$(realpath -m "${PEL_RELEASE_BUILD:-$root/build/release}")
cd "$root"
jobs=${PEL_JOBS:-$(nproc)}
case "$root/" in
  "$build"/*) echo "release: $build holds the source tree; it would be emptied" >&2; exit 2 ;;
esac

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || {
    echo "release: no commit to take the time from: run it in a git checkout or set SOURCE_DATE_EPOCH" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
version=$(sed -n 's/^project(pelmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "no commit")
if [ "$commit" != "no commit" ] && [ -n "$(git -C "$root" status --porcelain 2>/dev/null)" ]; then
  echo "release: note: the working tree differs from commit $commit; this release is not that commit"
fi

bash scripts/setup.sh

# Signing is checked before the build, so that a wrong password or certificate stops the release
# at once.
signing=()
if [ -n "${PEL_SIGN_PFX:-}" ] || [ -n "${PEL_SIGN_PASSWORD_FILE:-}" ]; then
  bash scripts/sign-installer.sh --check
  signing=(yes)
fi

echo "release: building Pelmora $version ($commit) in $build"
rm -rf "$build"
mkdir -p "$build"
host=${PEL_RELEASE_HOST_TOOLS:-}
if [ -z "$host" ]; then
  # Only the packer is needed from the native tree: no sanitizers, no fuzzers. Its payload is
  # byte for byte the one of the sanitizer build.
  host=$build/host
  cmake -S . -B "$host" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Release -DPEL_SANITIZE=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$host" -j "$jobs" --target pelmora-payload >/dev/null
fi
host=$(realpath "$host")
[ -x "$host/pelmora-payload" ] || { echo "release: no packer in $host" >&2; exit 1; }
cmake -S . -B "$build/win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPEL_HOST_TOOLS="$host" -DPEL_PAYLOAD= -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build/win" -j "$jobs" --target pelmora-setup >/dev/null
built=$build/win/pelmora-setup.exe

# Everything is made in a folder beside DIR (the same file system, so the final moves are
# renames) and moved into DIR at the end.
mkdir -p "$(dirname "$out")"
staging=$(mktemp -d "$(dirname "$out")/.pelmora-release.XXXXXX")
trap 'rm -rf "$staging"' EXIT
if ((${#signing[@]})); then
  bash scripts/sign-installer.sh "$built" "$staging/pelmora-setup.exe"
  signed="signed"
else
  cp "$built" "$staging/pelmora-setup.exe"
  signed="not signed (set PEL_SIGN_PFX and PEL_SIGN_PASSWORD_FILE to sign)"
fi
(cd "$staging" && sha256sum pelmora-setup.exe >SHA256SUMS)
mkdir -p "$out"
mv -f "$staging/pelmora-setup.exe" "$out/pelmora-setup.exe"
mv -f "$staging/SHA256SUMS" "$out/SHA256SUMS"

size=$(stat -c %s "$out/pelmora-setup.exe")
digest=$(cut -d' ' -f1 "$out/SHA256SUMS")
echo "release: Pelmora $version, commit $commit, time $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"
echo "release: $out/pelmora-setup.exe, $size bytes, $signed"
echo "release: SHA-256 $digest"
