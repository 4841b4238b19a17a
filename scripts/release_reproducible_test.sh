#!/usr/bin/env bash
# Builds the release twice and expects the same bytes:
#
#   bash scripts/release_reproducible_test.sh [<native build with the sanitizer packer>]
#
# The two releases come from two copies of this source tree in folders with different absolute
# paths (of different lengths), build in two other such folders, minutes apart, with different
# user names, home folders, locales, time zones and umasks. Both sign the panel with the same
# throw-away certificate (signature/testdata, read from each copy): a release that is given no
# certificate makes one of its own and is not reproducible. The second reuses the first's packer,
# which keeps the test short; the payload of both is also compared with what the sanitizer build's
# packer (given as the argument) makes of the same signed folder. When the installers differ, the
# test names the sections where they do.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitizer_host=${1:-}
export LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/pel-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The copies carry no git history: both get the commit's time from here.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)

source "$root/scripts/tree-copy.sh"
copy() { pel_copy_tree "$root" "$1"; }

a=$work/a
b=$work/second-place/with-a-much-longer-name/pelmora
copy "$a/src"
copy "$b/source-tree"

echo "== release A: $a/src"
(
  umask 077
  cd "$a/src"
  env HOME="$a" USER=alice LOGNAME=alice LANG=C.UTF-8 LC_ALL= TZ=Pacific/Auckland \
    PEL_PANEL_SIGN_PFX=signature/testdata/throwaway.p12 \
    PEL_PANEL_SIGN_PASSWORD_FILE=signature/testdata/throwaway.password \
    PEL_RELEASE_BUILD="$a/build" bash scripts/release.sh --out "$a/dist"
) >"$work/a.log" 2>&1 || { cat "$work/a.log"; echo "release A failed"; exit 1; }
cat "$work/a.log"
echo "== release B: $b/source-tree"
(
  umask 022
  cd "$b/source-tree"
  env HOME="$b" USER=bob LOGNAME=bob LANG=zh_CN.UTF-8 LC_ALL= TZ=America/Los_Angeles \
    PEL_PANEL_SIGN_PFX=signature/testdata/throwaway.p12 \
    PEL_PANEL_SIGN_PASSWORD_FILE=signature/testdata/throwaway.password \
    PEL_RELEASE_BUILD="$b/out/build" PEL_RELEASE_HOST_TOOLS="$a/build/host" \
    bash scripts/release.sh --out "$b/dist"
) >"$work/b.log" 2>&1 || { cat "$work/b.log"; echo "release B failed"; exit 1; }
cat "$work/b.log"

status=0
for dist in "$a/dist" "$b/dist"; do
  (cd "$dist" && sha256sum -c --quiet SHA256SUMS) || { echo "FAIL: $dist/SHA256SUMS does not check"; status=1; }
  [ "$(ls -A "$dist")" = "$(printf 'SHA256SUMS\npelmora-setup.exe')" ] ||
    { echo "FAIL: $dist holds more than the installer and its sums"; status=1; }
done
panel="release: panel signed by /C=CN/O=Tovane test/CN=Pelmora panel throw-away test key"
panel+=" (the certificate in PEL_PANEL_SIGN_PFX), valid 2026-12-16 07:45:33 UTC to 2046-12-11 07:45:33 UTC"
for log in a b; do
  grep -q "not signed" "$work/$log.log" || { echo "FAIL: release $log does not say that it is unsigned"; status=1; }
  grep -qxF "$panel" "$work/$log.log" || { echo "FAIL: release $log does not name the panel's certificate"; status=1; }
  grep -qxF "release: panel time stamp: none" "$work/$log.log" ||
    { echo "FAIL: release $log does not say that the panel has no time stamp"; status=1; }
  grep -qxF "release: no time stamp (PEL_TIMESTAMP_URL is not set): the panel's signature ends with its certificate on 2046-12-11 07:45:33 UTC" \
    "$work/$log.log" || { echo "FAIL: release $log does not say when the panel's signature ends"; status=1; }
  if grep -q "new to this release" "$work/$log.log"; then
    echo "FAIL: release $log says that it made a certificate of its own"
    status=1
  fi
done
digest_a=$(cut -d' ' -f1 "$a/dist/SHA256SUMS")
digest_b=$(cut -d' ' -f1 "$b/dist/SHA256SUMS")
echo "release A: $digest_a"
echo "release B: $digest_b"

if [ -n "$sanitizer_host" ]; then
  "$sanitizer_host/pelmora-payload" pack "$a/build/win/signed-extension" "$work/payload-sanitizer.bin"
  if cmp "$a/build/win/payload.bin" "$work/payload-sanitizer.bin"; then
    echo "the release's packer and the sanitizer build's packer make the same payload"
  else
    echo "FAIL: the release's payload differs from the sanitizer build's packer's"
    status=1
  fi
fi

if [ "$digest_a" = "$digest_b" ] && cmp "$a/dist/pelmora-setup.exe" "$b/dist/pelmora-setup.exe"; then
  echo "the two releases are byte for byte the same"
else
  echo "FAIL: the two releases differ"
  # Where: every differing byte offset, mapped to the section that holds it.
  cmp -l "$a/dist/pelmora-setup.exe" "$b/dist/pelmora-setup.exe" | head -n 2000 | awk '{ print $1 - 1 }' >"$work/offsets" || true
  x86_64-w64-mingw32-objdump -h "$a/dist/pelmora-setup.exe" |
    while read -r index name size _ _ start _; do
      if [[ $index =~ ^[0-9]+$ ]]; then echo "$name $((16#$start)) $((16#$size))"; fi
    done >"$work/sections"
  awk 'NR == FNR { name[NR] = $1; start[NR] = $2; size[NR] = $3; n = NR; next }
       { where = "headers"; for (i = 1; i <= n; i++) if ($1 >= start[i] && $1 < start[i] + size[i]) where = name[i]
         count[where]++ }
       END { for (w in count) printf "  %d differing bytes in %s\n", count[w], w }' \
    "$work/sections" "$work/offsets"
  status=1
fi
exit $status
