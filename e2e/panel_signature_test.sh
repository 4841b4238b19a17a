#!/usr/bin/env bash
# The installed panel as the host judges it: installs with the real pelmora-setup.exe into a
# throw-away profile (e2e_install, under Wine), then asks the host ecosystem's reference verifier
# (ZXPSignCmd 4.1.1, under Wine) and our own (the native pelmora-payload) about the installed
# folder. Both must accept it, and both must refuse it once one byte of one installed file has
# changed. Every answer is printed.
#
#   panel_signature_test.sh <e2e_install.exe> <pelmora-setup.exe> <native pelmora-payload>
#
# Fetches the reference verifier if it is missing (scripts/fetch-oracle.sh); when it cannot, the
# test fails. Uses the display and Wine prefix that scripts/test.sh set up, or a display of its
# own when run alone.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
driver=$1
setup=$2
tool=$3
oracle=$root/build/oracle/ZXPSignCmd.exe

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

bash "$root/scripts/fetch-oracle.sh" || echo "panel_signature_test: the reference verifier could not be fetched"
[ -f "$oracle" ] || { echo "FAIL: no reference verifier at $oracle"; exit 1; }
source "$root/e2e/wine_script.sh" panel-signature

# ask_oracle <folder>: the reference verifier's answer, without Wine's note about drive Z:.
ask_oracle() {
  wine "$oracle" -verify "$(winpath "$1")" -certInfo -skipOnlineRevocationChecks 2>&1 |
    tr -d '\r' | grep -v "FS volume label and serial are not available"
}

echo "== installing with $(basename "$setup") into a throw-away profile"
appdata=$work/Roaming
mkdir -p "$appdata"
if ! wine "$driver" "$(winpath "$setup")" "$(winpath "$appdata")"; then
  echo "FAIL: the install did not succeed"
  exit 1
fi
installed=$appdata/Adobe/CEP/extensions/com.tovaneae.pelmora
for f in mimetype META-INF/signatures.xml CSXS/manifest.xml; do
  [ -f "$installed/$f" ] || fail "the installed folder has no $f"
done

echo "== the reference verifier on the installed folder"
answer=$(ask_oracle "$installed")
echo "$answer"
grep -q "Signature verified successfully" <<<"$answer" ||
  fail "the reference verifier does not accept the installed panel"

echo "== our verifier on the installed folder"
if ours=$("$tool" verify "$installed" 2>&1); then
  echo "$ours"
  grep -q "^signer: " <<<"$ours" || fail "our verifier names no signer"
else
  echo "$ours"
  fail "our verifier does not accept the installed panel"
fi

# One byte of the panel's script, which the manifest lists with its digest.
changed=js/panel.js
echo "== one byte of $changed changed"
python3 - "$installed/$changed" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    byte = f.read(1)[0]
    f.seek(0)
    f.write(bytes([byte ^ 0x20]))
PY
answer=$(ask_oracle "$installed")
echo "$answer"
if grep -q "Signature verified successfully" <<<"$answer"; then
  fail "the reference verifier still accepts the changed panel"
elif ! grep -q "Error - " <<<"$answer"; then
  fail "the reference verifier gave no verdict on the changed panel"
fi
if ours=$("$tool" verify "$installed" 2>&1); then
  echo "$ours"
  fail "our verifier still accepts the changed panel"
else
  echo "$ours"
  grep -qF "$changed" <<<"$ours" || fail "our verifier's refusal does not name $changed"
fi

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "panel signature: all checks passed"
