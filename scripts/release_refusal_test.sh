#!/usr/bin/env bash
# The refusals a panel's maker sees, on scratch copies of the tree: each refused build or release
# must end with its reason as its last lines, naming the file under assets/extension/ (or the
# setting that named a certificate) and what to do, and must leave no installer or payload
# behind where the new ones would be.
#
#   bash scripts/release_refusal_test.sh <native build with pelmora-payload>
#
#   - a release with a panel certificate (PEL_PANEL_SIGN_PFX) that expired yesterday, with an
#     Authenticode one (PEL_SIGN_PFX, which also signs the panel) that expired yesterday, and with
#     a panel certificate valid only from tomorrow, and build.sh with the build's own certificate
#     (build/win/panel-key) expired: refused before anything is built;
#   - build.sh on an extension without index.html, over the installer and payload of an earlier
#     build: refused, and both are gone;
#   - releases of an extension with a file name outside ASCII, and of one whose manifest has no
#     <Menu>: refused, naming the file.
# Every refusal's last lines are printed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
host=$(realpath "$1")
export LC_ALL=C
work=$(mktemp -d "${TMPDIR:-/tmp}/pel-refusals.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/scripts/tree-copy.sh"
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# certificate <name> <from> <until> [code signing]: <name>.p12 under the password in "password",
# self-signed, valid between the two dates (as `date -d` reads them).
cd "$work"
printf 'pw\n' >password
printf '[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n' >ca.cnf
printf 'default_md = sha256\npolicy = anything\n[anything]\ncommonName = supplied\n' >>ca.cnf
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >code.ext
: >index.txt
echo 01 >serial
certificate() {
  local name=$1 from until
  from=$(date -u -d "$2" +%Y%m%d%H%M%SZ)
  until=$(date -u -d "$3" +%Y%m%d%H%M%SZ)
  openssl req -new -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" \
    -subj "/CN=Pelmora $name" 2>/dev/null
  openssl ca -batch -config ca.cnf -selfsign -keyfile "$name.key" -in "$name.csr" -out "$name.crt" \
    -startdate "$from" -enddate "$until" ${4:+-extfile code.ext} 2>/dev/null
  openssl pkcs12 -export -inkey "$name.key" -in "$name.crt" -out "$name.p12" -passout file:password
}
certificate expired "-10 days" "-1 day"
certificate expired-code "-10 days" "-1 day" code
certificate future "+1 day" "+10 days"
for c in expired expired-code future; do [ -s "$c.p12" ] || { echo "FAIL: no $c.p12"; exit 1; }; done

# refused <name> <want in the last lines>... : the last run ($work/<name>.log) failed, and its
# last three lines hold every wanted text.
refused() {
  local name=$1 status=$2 last
  shift 2
  last=$(tail -n 3 "$work/$name.log")
  echo "-- last lines:"
  echo "$last"
  [ "$status" -ne 0 ] || fail "$name: not refused"
  for want in "$@"; do grep -qF -- "$want" <<<"$last" || fail "$name: the last lines lack \"$want\""; done
}

# release <name> <env...>: a release of the tree copy <name> with the settings given.
release() {
  local name=$1
  shift
  echo "== $name"
  (cd "$work/$name" && env "$@" PEL_RELEASE_BUILD="$work/$name-build" PEL_RELEASE_HOST_TOOLS="$host" \
    bash scripts/release.sh --out "$work/$name-dist") >"$work/$name.log" 2>&1
}

pel_copy_tree "$root" "$work/tree"
for case in "expired|PEL_PANEL_SIGN_PFX|expired on" "expired-code|PEL_SIGN_PFX|expired on" \
  "future|PEL_PANEL_SIGN_PFX|not valid yet"; do
  IFS='|' read -r cert setting want <<<"$case"
  if [ "$setting" = PEL_SIGN_PFX ]; then
    vars=(PEL_SIGN_PFX="$work/$cert.p12" PEL_SIGN_PASSWORD_FILE="$work/password")
  else
    vars=(PEL_PANEL_SIGN_PFX="$work/$cert.p12" PEL_PANEL_SIGN_PASSWORD_FILE="$work/password")
  fi
  cp -r "$work/tree" "$work/$cert-tree"
  release "$cert-tree" "${vars[@]}"
  refused "$cert-tree" $? "$setting" "$work/$cert.p12" "$want"
  grep -q "^release: building" "$work/$cert-tree.log" && fail "$cert: the release started to build"
  [ -e "$work/$cert-tree-build" ] && fail "$cert: the release made its build folder"
  [ -e "$work/$cert-tree-dist" ] && fail "$cert: the release made its output folder"
done

echo "== build.sh with the build's own certificate expired"
cp -r "$work/tree" "$work/own"
mkdir -p "$work/own/build/win/panel-key"
cp "$work/expired.p12" "$work/own/build/win/panel-key/panel.p12"
cp "$work/password" "$work/own/build/win/panel-key/password"
(cd "$work/own" && env -u PEL_PANEL_SIGN_PFX -u PEL_PANEL_SIGN_PASSWORD_FILE -u PEL_SIGN_PFX \
  -u PEL_SIGN_PASSWORD_FILE PEL_BUILD_HOST_TOOLS="$host" bash scripts/build.sh) >"$work/own.log" 2>&1
refused own $? "(the build's own) expired on" "Remove build/win/panel-key and build again"
[ -e "$work/own/build/win/build.log" ] && fail "build.sh started to build with the expired certificate"

key=(PEL_PANEL_SIGN_PFX=signature/testdata/throwaway.p12
  PEL_PANEL_SIGN_PASSWORD_FILE=signature/testdata/throwaway.password)

echo "== build.sh without index.html, over an earlier build's installer and payload"
cp -r "$work/tree" "$work/missing"
rm "$work/missing/assets/extension/index.html"
mkdir -p "$work/missing/build/win"
echo "earlier installer" >"$work/missing/build/win/pelmora-setup.exe"
echo "earlier payload" >"$work/missing/build/win/payload.bin"
(cd "$work/missing" && env "${key[@]}" PEL_BUILD_HOST_TOOLS="$host" bash scripts/build.sh) \
  >"$work/missing.log" 2>&1
refused missing $? "安装包缺少 index.html" "Add assets/extension/index.html, then build again"
for f in pelmora-setup.exe payload.bin; do
  [ -e "$work/missing/build/win/$f" ] && fail "build.sh left build/win/$f of the earlier build"
done
[ -e "$work/missing/build/win/signed-extension" ] && fail "build.sh left an unsigned copy of the extension"

cp -r "$work/tree" "$work/ascii"
mv "$work/ascii/assets/extension/js/panel.js" "$work/ascii/assets/extension/js/面板.js"
# Still the five required entries: the signer, which runs first, refuses the name.
cp "$work/ascii/assets/extension/js/面板.js" "$work/ascii/assets/extension/js/panel.js"
release ascii "${key[@]}"
refused ascii $? "js/面板.js" "Rename or remove assets/extension/js/面板.js, then build again"
[ -e "$work/ascii-dist" ] && fail "the refused release made its output folder"

cp -r "$work/tree" "$work/menu"
sed -i 's|<Menu>[^<]*</Menu>||' "$work/menu/assets/extension/CSXS/manifest.xml"
release menu "${key[@]}"
refused menu $? "assets/extension/CSXS/manifest.xml has no <Menu> text"

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "refusals: all checks passed"
