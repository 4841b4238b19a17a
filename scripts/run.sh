#!/usr/bin/env bash
# Builds everything and starts the installer under Wine, in the project's own prefix
# (build/wineprefix). With a display it runs until the user closes the window. Without one it
# runs on Xvfb, saves the start view at 96 and at 144 DPI under build/screenshots/ and closes
# the program again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh

source scripts/wine-env.sh
exe="$root/build/win/pelmora-setup.exe"

if [ -n "${DISPLAY:-}" ]; then
  pel_prepare_prefix
  wine "$exe"
  exit 0
fi

desktop_key='HKCU\Control Panel\Desktop'
saved_dpi=unknown  # until it has been read

# The per-user LogPixels value, in decimal; empty when it is not set.
read_dpi() {
  local value
  value=$(wine reg query "$desktop_key" /v LogPixels 2>/dev/null | tr -d '\r' |
    awk '$1 == "LogPixels" { print $3 }') || true
  if [ -n "$value" ]; then printf '%d\n' "$value"; fi
}

# Wine reads the system DPI from this value when a process starts.
write_dpi() {
  if [ -n "$1" ]; then
    wine reg add "$desktop_key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  else
    wine reg delete "$desktop_key" /v LogPixels /f >/dev/null 2>&1 || true
  fi
}

cleanup() {
  if [ "$saved_dpi" != "unknown" ]; then write_dpi "$saved_dpi"; fi
  pel_stop_display
}

# screenshot <dpi> <png>: starts the installer at that DPI, saves its client area, closes it.
screenshot() {
  local dpi=$1 png=$2 pid window
  write_dpi "$dpi"
  wine "$exe" &
  pid=$!
  window=$(timeout 60 xdotool search --sync --name '^Pelmora 安装程序$' | head -n 1)
  write_dpi "$saved_dpi"
  [ -n "$window" ] || { echo "run: the installer window did not appear"; return 1; }
  sleep 2  # let the first paint finish
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$png"
  echo "run: saved $png (${WIDTH}x${HEIGHT} at ${dpi} DPI)"
  # Escape reaches the window through its dialog keys and closes it like the close button.
  xdotool windowfocus "$window" key Escape
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "run: the installer did not close; stopping it"
    kill "$pid"
  fi
  wait "$pid" || true
}

trap cleanup EXIT
pel_start_display
pel_prepare_prefix
saved_dpi=$(read_dpi)
mkdir -p build/screenshots
screenshot 96 build/screenshots/start-96dpi.png
screenshot 144 build/screenshots/start-144dpi.png
