#!/usr/bin/env bash
# A real installer whose panel's certificate has expired, run as a user would run it after the
# expiry: the install must stop with the message that names the day of expiry, and change nothing.
#
#   short_lived_panel_test.sh build <Windows build folder>
#   short_lived_panel_test.sh install <Windows build folder> <e2e_install.exe> <screenshot folder>
#
# build makes a self-signed certificate that ends three minutes from now
# (cmake/make_panel_key.cmake) and builds pelmora-setup-short-lived with it in the build folder
# (the build checks the panel while the certificate is still valid, as it does for the shipped
# installer). install waits until the certificate has expired and installs into a throw-away
# profile with e2e_install under Wine. They are two tests, so that the wait for the expiry passes
# while other tests run, not while everything else waits for the one that must run alone. The
# screenshot of the window with its message box is saved as expired-panel.png. install uses the
# display and Wine prefix that scripts/test.sh set up, or a display of its own when run alone.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
step=$1
build=$(realpath "$2")
folder=$build/short-lived
# Long enough for the build on a machine loaded with the other tests' builds (it takes seconds
# alone), and still over before the other Windows tests are, so that install rarely waits.
lifetime=180

fail() {
  echo "FAIL: $*"
  exit 1
}

if [ "$step" = build ]; then
  echo "== a panel certificate that ends in $lifetime seconds"
  rm -f "$folder/panel_certificate.txt"
  rm -rf "$folder/key"
  cmake -DOPENSSL="$(command -v openssl)" -DFOLDER="$folder/key" -DNOT_AFTER="+$lifetime seconds" \
    -P "$root/cmake/make_panel_key.cmake" || fail "the certificate could not be made"
  echo "== building pelmora-setup-short-lived while it is valid"
  started=$(date +%s)
  cmake --build "$build" --target pelmora-setup-short-lived >"$folder/build.log" 2>&1 || {
    tail -n 30 "$folder/build.log"
    fail "the build failed"
  }
  echo "built in $(($(date +%s) - started)) s"
  read -r not_before not_after stamped <"$folder/panel_certificate.txt" ||
    fail "no certificate facts in $folder/panel_certificate.txt"
  echo "the build recorded: not before $(date -u -d "@$not_before"), not after $(date -u -d "@$not_after"), time stamped $stamped"
  [ "$stamped" = 0 ] || fail "the panel is time stamped; it would install after the expiry"
  (( not_before <= started - 86000 )) || fail "the certificate does not start a day before the build"
  exit 0
fi

[ "$step" = install ] || fail "usage: short_lived_panel_test.sh build|install <build folder> ..."
driver=$3
shots=$4
read -r _ not_after _ <"$folder/panel_certificate.txt" ||
  fail "no certificate facts in $folder/panel_certificate.txt: run the build step first"
source "$root/e2e/wine_script.sh" short-lived

wait=$((not_after + 2 - $(date +%s)))
if ((wait > 0)); then
  echo "== waiting $wait s for the certificate to expire"
  sleep "$wait"
fi

echo "== installing after the expiry"
appdata=$work/Roaming
mkdir -p "$appdata" "$shots"
shot=$shots/expired-panel.png
rm -f "$shot"
# The day of expiry as the user's clock shows it: Wine's time zone is this process's.
day=$(date -d "@$not_after" +%Y-%m-%d)
expected="面板签名证书已于 $day 过期，AE 将无法加载此面板，请下载新版安装程序"
answer=$(wine "$driver" "$(winpath "$build/pelmora-setup-short-lived.exe")" "$(winpath "$appdata")" \
  "$(winpath "$shot")" 2>&1)
status=$?
echo "$answer"
((status == 1)) || fail "e2e_install ended with $status, not with a failed install (1)"
grep -qF "安装未完成 $expected" <<<"$answer" || fail "the message box does not say: $expected"
[ -f "$shot" ] || fail "no screenshot at $shot"
left=$(find "$appdata" -mindepth 1)
[ -z "$left" ] || fail "the refused install left: $left"
echo "short-lived panel: all checks passed"
