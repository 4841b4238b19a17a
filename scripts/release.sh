#!/usr/bin/env bash
# Builds the shipped installer from a clean build folder of its own and writes it, signed when a
# certificate is given, with its digest:
#
#   bash scripts/release.sh [--out DIR]          (DIR defaults to dist/)
#
# writes DIR/pelmora-setup.exe and DIR/SHA256SUMS (checked with `cd DIR && sha256sum -c
# SHA256SUMS`) and prints the panel's version (from its manifest, as the installer shows it), size, digest, whether the file is signed, and who signed
# the panel inside it, until when, and its time stamp. Both files are made elsewhere and moved
# into DIR only when everything has succeeded.
#
# Two releases of one commit are byte for byte the same, whatever the folders, the time, the
# user or the locale (`scripts/release_reproducible_test.sh` checks it), so long as the panel is
# signed with a given certificate and neither signature is time stamped. The pinned time comes
# from SOURCE_DATE_EPOCH, or else from the commit's time.
#
#   PEL_SIGN_PFX, PEL_SIGN_PASSWORD_FILE   sign with this PKCS#12 file (both or neither)
#   PEL_PANEL_SIGN_PFX,                    sign the panel with this one (both or neither); else
#   PEL_PANEL_SIGN_PASSWORD_FILE           with PEL_SIGN_PFX; else with a certificate that the
#                                          build makes, new to each release
#   PEL_TIMESTAMP_URL                      add an RFC 3161 time stamp from this server to both;
#                                          when either signature gets none, the release fails
#   PEL_RELEASE_BUILD                      the build folder (build/release), emptied first
#   PEL_RELEASE_HOST_TOOLS                 a native build that has the packer already, instead
#                                          of building one in the build folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Nothing from the caller's environment may reach the bytes.
export LC_ALL=C TZ=UTC
umask 022

out=$root/dist
# utc <Unix seconds>: the time as the release reports it.
utc() { date -u -d "@$1" '+%Y-%m-%d %H:%M:%S UTC'; }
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
# Folders and files given relative are taken from where the command was given.
out=$(realpath -m "$out")
build=$(realpath -m "${PEL_RELEASE_BUILD:-$root/build/release}")
source "$root/scripts/panel-signing.sh"
source "$root/scripts/refusal.sh"
source "$root/scripts/tool-lines.sh"
pel_panel_certificate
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
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "no commit")
if [ "$commit" != "no commit" ] && [ -n "$(git -C "$root" status --porcelain 2>/dev/null)" ]; then
  echo "release: note: the working tree differs from commit $commit; this release is not that commit"
fi

bash scripts/setup.sh

# Signing is checked before the build, so that a wrong password or certificate stops the release
# at once.
signing=()
installer_not_after=
if [ -n "${PEL_SIGN_PFX:-}" ] || [ -n "${PEL_SIGN_PASSWORD_FILE:-}" ]; then
  check=$(bash scripts/sign-installer.sh --check --format=lines)
  pel_tool_value installer_signer "$check" signer ||
    { echo "release: sign-installer.sh --check gives no signer" >&2; exit 1; }
  pel_tool_value installer_not_after "$check" not-after ||
    { echo "release: sign-installer.sh --check gives no not-after" >&2; exit 1; }
  installer_not_after=$(utc "$installer_not_after")
  # What sign-installer.sh --check says for people, from the same facts.
  echo "sign: will sign as $installer_signer, certificate valid until $installer_not_after"
  signing=(yes)
fi
pel_panel_check

echo "release: building the installer ($commit) in $build"
rm -rf "$build"
mkdir -p "$build"
log=$build/build.log
# logged <command...>: runs a build step into the log; when it fails, the release ends with the
# step's reason.
logged() {
  if ! "$@" >>"$log" 2>&1; then
    pel_refused release "$log"
    exit 1
  fi
}
host=${PEL_RELEASE_HOST_TOOLS:-}
if [ -z "$host" ]; then
  # Only the packer is needed from the native tree: no sanitizers, no fuzzers. Its payload is
  # byte for byte the one of the sanitizer build.
  host=$build/host
  logged cmake -S . -B "$host" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Release -DPEL_SANITIZE=OFF -DBUILD_TESTING=OFF
  logged cmake --build "$host" -j "$jobs" --target pelmora-payload
fi
host=$(realpath "$host")
[ -x "$host/pelmora-payload" ] || { echo "release: no packer in $host" >&2; exit 1; }
logged cmake -S . -B "$build/win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPEL_HOST_TOOLS="$host" -DPEL_PAYLOAD= -DBUILD_TESTING=OFF \
  "${pel_panel_cmake_args[@]}"
logged cmake --build "$build/win" -j "$jobs" --target pelmora-setup
built=$build/win/pelmora-setup.exe
# The version that the installer shows, read by the build from the panel's manifest.
version=$(cat "$build/win/generated/assets/version")

# The panel's signature as the build embedded it (the build has verified it already): who
# signed, until when, and the time stamp.
panel=$("$host/pelmora-payload" verify --format=lines "$build/win/payload.bin") ||
  { echo "release: the embedded panel's signature does not verify" >&2; exit 1; }
panel_field() {  # panel_field <variable> <key>
  pel_tool_value "$1" "$panel" "$2" ||
    { echo "release: pelmora-payload verify --format=lines gives no $2" >&2; exit 1; }
}
panel_field panel_signer signer
panel_field panel_not_before_seconds not-before
panel_field panel_not_after_seconds not-after
panel_field panel_stamp_seconds time-stamp
panel_field panel_stamp_usable time-stamp-usable
panel_not_before=$(utc "$panel_not_before_seconds")
panel_not_after=$(utc "$panel_not_after_seconds")
panel_stamp_ignored=
if [ "$panel_stamp_usable" = 1 ]; then
  panel_field panel_stamp_authority time-stamp-authority
  panel_stamp="$(utc "$panel_stamp_seconds"), by $panel_stamp_authority"
elif pel_tool_value panel_stamp_ignored "$panel" time-stamp-ignored; then
  panel_stamp="not used ($panel_stamp_ignored): the certificate must be valid when the panel loads"
else
  panel_stamp=none
fi
# A time stamp that was asked for and that the host would not use fails the release like one the
# authority did not give (the build has failed already when it got none).
if [ -n "${PEL_TIMESTAMP_URL:-}" ] && [ "$panel_stamp_usable" != 1 ]; then
  echo "release: the panel has no usable time stamp from $PEL_TIMESTAMP_URL: $panel_stamp" >&2
  exit 1
fi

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
if [ -n "$pel_panel_origin" ]; then
  origin="the certificate in $pel_panel_origin"
else
  origin="a certificate that this release's build made itself"
fi
echo "release: panel signed by $panel_signer ($origin), valid $panel_not_before to $panel_not_after"
echo "release: panel time stamp: $panel_stamp"
echo "release: SHA-256 $digest"
if [ -z "${PEL_TIMESTAMP_URL:-}" ]; then
  ends="the panel's signature ends with its certificate on $panel_not_after"
  if [ -n "$installer_not_after" ]; then
    ends="$ends, the installer's on $installer_not_after"
  fi
  echo "release: no time stamp (PEL_TIMESTAMP_URL is not set): $ends"
fi
if [ -z "$pel_panel_origin" ]; then
  echo "release: note: the panel's certificate is new to this release, so another release of" \
    "this commit differs from this one: it is not byte-reproducible; set PEL_PANEL_SIGN_PFX" \
    "(or PEL_SIGN_PFX) to sign with the maker's own"
fi
if [ "$panel_stamp_usable" = 1 ]; then
  echo "release: note: a time-stamped panel is not byte-reproducible: the authority's answer" \
    "carries its own time"
else
  if [ -n "$panel_stamp_ignored" ]; then
    echo "release: note: the panel's time stamp does not verify here, and hosts treat the panel as" \
      "one without a time stamp"
  fi
  # Without a time stamp the host loads the panel only while its certificate is valid.
  if ((panel_not_after_seconds < $(date -u -d "+2 years" +%s))); then
    echo "release: warning: the panel's certificate expires on $panel_not_after, within two" \
      "years, and the panel has no time stamp: from then on hosts refuse to load it. Set" \
      "PEL_TIMESTAMP_URL, or release again with a certificate valid for longer before then"
  fi
fi
