# Sourced by the run and test scripts: the project's own Wine prefix inside build/, never the
# user's, and an Xvfb display when there is none.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="$root/build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko download prompts: the installer needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

pel_prepare_prefix() {
  if [ ! -f "$WINEPREFIX/.pelmora-ready-2" ]; then
    echo "wine: creating the test prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    # The window asks for "Microsoft YaHei UI"; render it with Noto Sans CJK.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei UI' /t REG_SZ \
      /d 'Noto Sans CJK SC' /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei' /t REG_SZ \
      /d 'Noto Sans CJK SC' /f >/dev/null 2>&1
    # Message boxes draw with the system font; link it to the CJK font so Chinese shows there.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v Tahoma /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC' /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.pelmora-ready-2"
  fi
  # Wine draws the caption buttons' symbols with Marlett, and shows letters without it. Debian's
  # fonts-wine has Wine's own Marlett, but this Wine looks for it only in the prefix's Fonts
  # folder, which it reads when its server starts: copied here, an existing prefix gets it too,
  # from the next server start on.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ ! -f "$fonts/marlett.ttf" ] && [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
    wineserver -k >/dev/null 2>&1 || true
  fi
  # The display has no window manager, and Wine waits two seconds for one to take back every
  # ordinary window it hides or destroys (the window's withdrawn state, which only a window
  # manager sets). The window test programs open and close a window per case, so Wine manages
  # their windows itself, as setup_e2e_test does for the installer's (e2e/test_profile.h): frames
  # drawn by Wine, as Windows would, and no wait. Programs a developer runs in this prefix keep
  # Wine's default.
  if [ ! -f "$WINEPREFIX/.pelmora-test-frames-2" ]; then
    local program reg="$WINEPREFIX/pelmora-test-frames.reg"
    printf 'Windows Registry Editor Version 5.00\n' >"$reg"
    for program in app_test.exe contrast_window_test.exe notices_window_test.exe; do
      printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s\\X11 Driver]\n"Managed"="N"\n' \
        "$program" >>"$reg"
    done
    wine reg import "$(winepath -w "$reg" 2>/dev/null)" </dev/null >/dev/null 2>&1 &&
      touch "$WINEPREFIX/.pelmora-test-frames-2"
    rm -f "$reg"
  fi
  # A persistent wineserver saves seconds on every test program started.
  (wineserver -p >/dev/null 2>&1 &)
  # Start Wine's own services now, detached from any caller's pipes: started by the first test
  # program instead, they would inherit CTest's output pipe and keep that test from ending.
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

pel_xvfb_pid=
pel_start_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${PEL_FORCE_XVFB:-}" ]; then return; fi
  local n=${PEL_DISPLAY_NUMBER:-97}
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  pel_xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
}

pel_stop_display() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$pel_xvfb_pid" ]; then kill "$pel_xvfb_pid" 2>/dev/null || true; fi
}
