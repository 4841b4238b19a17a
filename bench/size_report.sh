#!/usr/bin/env bash
# Sizes: the executables, our code size against the NSIS stub's, and where our bytes come from.
#
#   bash bench/size_report.sh <Windows build folder> <bench output folder>
#
# Code size = pelmora-setup.exe without its symbols and debug information, minus what it
# carries as data: the compressed payload, the launch picture and the icon. The origin of the
# remaining bytes is read from a map file of the same link, redone with -Wl,-Map.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win=$1
out=$2
mkdir -p "$out"
setup="$win/pelmora-setup.exe"
stripped="$out/pelmora-setup-stripped.exe"
x86_64-w64-mingw32-strip -o "$stripped" "$setup"

size() { stat -c %s "$1"; }
payload=$(size "$win/payload.bin")
picture=$(size "$root/assets/guide.jpg")
icon=$(size "$root/assets/icon.ico")
stub_zlib=/usr/share/nsis/Stubs/zlib-amd64-unicode
stub_lzma=/usr/share/nsis/Stubs/lzma_solid-amd64-unicode
code=$(($(size "$stripped") - payload - picture - icon))

row() { printf '  %-52s %9d bytes\n' "$1" "$2"; }
echo "Sizes"
row "pelmora-setup.exe as built" "$(size "$setup")"
row "pelmora-setup.exe stripped (x86_64-w64-mingw32-strip)" "$(size "$stripped")"
row "  of which compressed payload (payload.bin)" "$payload"
row "  of which launch picture (guide.jpg)" "$picture"
row "  of which icon (icon.ico)" "$icon"
row "  our code size (stripped minus those three)" "$code"
row "NSIS stub zlib-amd64-unicode" "$(size "$stub_zlib")"
row "NSIS stub lzma_solid-amd64-unicode" "$(size "$stub_lzma")"
for f in nsis-zlib nsis-lzma nsis-zlib-large nsis-lzma-large; do
  [ -f "$out/nsis/$f.exe" ] && row "$f.exe" "$(size "$out/nsis/$f.exe")"
done
[ -f "$out/large-payload.bin" ] && row "large extension payload (our format)" "$(size "$out/large-payload.bin")"
printf '  code size ratio to the NSIS zlib stub: %.2f\n' "$(echo "$code / $(size "$stub_zlib")" | bc -l)"
echo "  sections of the stripped executable:"
x86_64-w64-mingw32-objdump -h "$stripped" | while read -r index name hex _; do
  if [[ $index =~ ^[0-9]+$ ]]; then printf '    %-8s %9d\n' "$name" "$((16#$hex))"; fi
done

# The same link again with a map file; the link command is the build's own.
link=$(cd "$win" && ninja -t commands pelmora-setup.exe | tail -1)
link=${link/-o pelmora-setup.exe/-o $out/pelmora-setup-map.exe}
link=${link/-Wl,--out-implib,app\/libpelmora-setup.dll.a/-Wl,-Map=$out/pelmora-setup.map}
(cd "$win" && eval "$link")
echo "  where the loaded bytes come from (map of the same link):"
/usr/bin/python3 "$root/bench/size_map.py" "$out/pelmora-setup.map" 20
