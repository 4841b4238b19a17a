#!/usr/bin/env bash
# Authenticode signing of the installer, with a throw-away certificate authority:
#
#   bash scripts/release_signing_test.sh <pelmora-setup.exe> <where the signed copy goes>
#
# Signs the installer, verifies the signature against the throw-away authority, expects a changed
# byte to break it, and expects a second signing to give the same bytes. A time stamp asked for
# from a server that cannot be reached fails the signing. A wrong password, a
# certificate without code-signing use and half a configuration are refused before anything is
# written, and a failed signing leaves no file behind; the password never shows in any output.
# The signed copy is left for the end-to-end run of the signed installer under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
installer=$(realpath "$1")
signed_copy=$(realpath -m "$2")
export LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/pel-signing.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
password="correct horse $RANDOM battery"

# The throw-away authority, a code-signing certificate from it, and a server certificate (no
# code-signing use) from it, each with its key in a PKCS#12 file under the same password.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 \
  -subj "/CN=Pelmora Test Authority" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
certificate() {  # certificate <name> <extended key usage>
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=Pelmora Test $1" \
    2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
    "$2" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.crt" 2>/dev/null
  openssl pkcs12 -export -inkey "$1.key" -in "$1.crt" -certfile ca.crt -out "$1.pfx" \
    -passout "file:$work/password" 2>/dev/null
}
printf '%s\n' "$password" >password
printf 'not the password\n' >wrong-password
certificate signer codeSigning
certificate server serverAuth

export SOURCE_DATE_EPOCH=1700000000  # 2023-11-14 22:13:20 UTC
signing() {  # signing <pfx> <password file> <command...>: runs the command with that certificate
  local pfx=$1 pass=$2
  shift 2
  PEL_SIGN_PFX="$work/$pfx" PEL_SIGN_PASSWORD_FILE="$work/$pass" "$@"
}
# A time-stamp server that cannot be reached: a closed port on this machine.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

echo "== a time stamp asked for from an unreachable server: signing fails and writes nothing"
if PEL_TIMESTAMP_URL="http://127.0.0.1:$port/" signing signer.pfx password \
  bash "$root/scripts/sign-installer.sh" "$installer" "$work/signed.exe" >stamp.log 2>&1; then
  cat stamp.log
  fail "signing went on without the time stamp that was asked for"
else
  cat stamp.log
  grep -q "no time stamp from http://127.0.0.1:$port/" stamp.log || fail "no line about the missing time stamp"
fi
[ ! -e signed.exe ] || fail "the failed signing left signed.exe"
! compgen -G "$work/.pelmora-sign.*" >/dev/null || fail "the failed signing left its work folder"

echo "== the check for scripts: who signs and until when, in the tools' line form"
source "$root/scripts/tool-lines.sh"
if lines=$(signing signer.pfx password bash "$root/scripts/sign-installer.sh" --check --format=lines); then
  want=$(date -u -d "$(openssl x509 -noout -enddate -in signer.crt | sed 's/^notAfter=//')" +%s)
  pel_tool_value got "$lines" not-after && [ "$got" = "$want" ] ||
    fail "--check --format=lines gives not-after \"${got:-}\", not $want:"$'\n'"$lines"
  pel_tool_value who "$lines" signer && [[ $who == *"Pelmora Test signer"* ]] ||
    fail "--check --format=lines names no signer:"$'\n'"$lines"
  grep -qv '^[a-z-]*=' <<<"$lines" && fail "--check --format=lines writes more than key=value lines"
else
  fail "--check --format=lines refused a good certificate"
fi

echo "== signing without a time stamp"
if signing signer.pfx password bash "$root/scripts/sign-installer.sh" "$installer" "$work/signed.exe" \
  >sign.log 2>&1; then
  cat sign.log
  grep -q "time stamp: none" sign.log || fail "the summary does not say that there is no time stamp"
  grep -q "certificate valid until $(date -u -d '+2 days' '+%Y-%m-%d')" sign.log ||
    fail "the summary does not say until when the certificate is valid"
else
  cat sign.log
  fail "signing failed"
fi

if [ -f signed.exe ]; then
  echo "== verifying against the throw-away authority"
  if osslsigncode verify -CAfile ca.crt -in signed.exe >verify.log 2>&1; then
    grep -E "Message digest algorithm|Signing time|description|Signature verification" verify.log | sort -u
  else
    cat verify.log
    fail "osslsigncode verify rejects the signed installer"
  fi
  grep -q "Message digest algorithm  *: SHA256" verify.log || fail "the digest is not SHA-256"
  grep -q "Text description: Pelmora$" verify.log || fail "the description is not the product name"
  grep -q "URL description: https://www.tovane.com/pelmora$" verify.log ||
    fail "the URL is not the maker's site"
  grep -q "Signing time: Nov 14 22:13:20 2023 GMT" verify.log || fail "the signing time is not pinned"

  echo "== a second signing gives the same bytes"
  signing signer.pfx password bash "$root/scripts/sign-installer.sh" "$installer" "$work/again.exe" \
    >>sign.log 2>&1 || fail "the second signing failed"
  cmp signed.exe again.exe || fail "two signings of the same installer differ"

  echo "== one changed byte breaks the signature"
  cp signed.exe changed.exe
  # A byte in the middle of the code, which the signature's digest covers.
  read -r size start < <(x86_64-w64-mingw32-objdump -h changed.exe | awk '$2 == ".text" { print $3, $6 }')
  offset=$((16#$start + 16#$size / 2))
  python3 - "$offset" <<'EOF'
import sys
offset = int(sys.argv[1])
with open("changed.exe", "r+b") as f:
    f.seek(offset)
    byte = f.read(1)[0]
    f.seek(offset)
    f.write(bytes([byte ^ 0xFF]))
EOF
  cmp -s signed.exe changed.exe && fail "the byte did not change"
  if osslsigncode verify -CAfile ca.crt -in changed.exe >changed.log 2>&1; then
    fail "a changed installer still verifies"
  else
    grep -i "mismatch" changed.log || fail "the verification failed, but not for the digest"
  fi
  mkdir -p "$(dirname "$signed_copy")"
  cp signed.exe "$signed_copy"
fi

echo "== refusals leave nothing in the release folder"
# refused <what> <expected message> <command...>: the release must stop, say why, and write nothing.
refused() {
  local what=$1 message=$2
  shift 2
  rm -rf dist
  if "$@" >refused.log 2>&1; then
    fail "$what: the release went on"
  elif ! grep -q "$message" refused.log; then
    cat refused.log
    fail "$what: no message \"$message\""
  else
    echo "$what: $(grep "$message" refused.log)"
  fi
  [ ! -e dist ] || [ -z "$(ls -A dist)" ] || fail "$what: the release folder holds $(ls -A dist)"
  cat refused.log >>everything.log
}
release=(bash "$root/scripts/release.sh" --out "$work/dist")
refused "wrong password" "the password is wrong" signing signer.pfx wrong-password "${release[@]}"
refused "no code signing" "not for code signing" signing server.pfx password "${release[@]}"
refused "no password file" "PEL_SIGN_PASSWORD_FILE is not set" \
  env PEL_SIGN_PFX="$work/signer.pfx" "${release[@]}"
refused "missing certificate" "cannot read the certificate" \
  signing no-such.pfx password "${release[@]}"
# A failure of osslsigncode itself (here: an input that is no program) leaves no output file.
printf 'not a program' >not-a-program.exe
mkdir -p out
refused "signing fails" "could not sign" \
  signing signer.pfx password bash "$root/scripts/sign-installer.sh" not-a-program.exe out/x.exe
[ -z "$(ls -A out)" ] || fail "a failed signing left $(ls -A out)"

cat stamp.log sign.log >>everything.log
if grep -qF "$password" everything.log; then fail "the password shows in the output"; fi

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "signing: all checks passed"
