#!/usr/bin/env bash
# check-imports.sh [--without "<dll> ..."] <exe>...: fails when an executable imports a DLL
# outside the Windows system set, or one of the DLLs named after --without.
set -euo pipefail
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll \
windowscodecs.dll bcrypt.dll comctl32.dll msvcrt.dll shlwapi.dll ntdll.dll uxtheme.dll "
refused=" "
if [ "${1:-}" = "--without" ]; then
  refused=" $(echo "$2" | tr 'A-Z' 'a-z') "
  shift 2
fi
bad=0
for exe in "$@"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  [ -n "$dlls" ] || { echo "$exe: no import table found"; bad=1; continue; }
  for dll in $dlls; do
    case "$refused" in
      *" $dll "*) echo "$exe imports $dll, which it must load only when needed"; bad=1; continue ;;
    esac
    case "$allowed" in
      *" $dll "*) ;;
      *) echo "$exe imports $dll, which is not a Windows system DLL"; bad=1 ;;
    esac
  done
  echo "$(basename "$exe"): $(echo $dlls)"
done
exit $bad
