#!/usr/bin/env bash
# Photographs each Windows program's dialog under Wine with Japanese settings: build/screenshots/*.png.
# Needs the mingw build (cmake --build --preset mingw), Xvfb, xdotool and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/mingw/bin
out=build/screenshots
mkdir -p "$out"
export LANG=ja_JP.UTF-8
# A prefix of its own: the font and frame settings below stay out of the tests' prefix.
wine_prefix_name=wine-screenshots
source scripts/wine-session.sh

# The dialogs ask for "ＭＳ ゴシック", which Wine lacks. Dialog units come from the
# font's Latin letters: IPAGothic's are 6 px at 10 pt against 13 px full-width glyphs,
# which cuts Japanese labels short; IPAPGothic's wider Latin letters give base units
# that fit them, as MS Gothic's own do on Windows. A version 5 registry file is UTF-16 with a byte-order mark.
reg="$wine_session_dir/fonts.reg"
printf '\xff\xfe' >"$reg"
iconv -f UTF-8 -t UTF-16LE >>"$reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"ＭＳ ゴシック"="IPAPGothic"
"MS Gothic"="IPAPGothic"

; Xvfb has no window manager: Wine draws the title bar, icon and frame itself.
[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
REG
wine regedit /S "$(winepath -w "$reg")"
wineserver -w

for name in foldscan wordpoly quadpoly; do
  # The window title is the caption in the tool's one layout definition.
  caption=$(sed -n 's/.*kIddToolDialog, "\([^"]*\)".*/\1/p' "$name/${name^}Layout.cpp")
  [ -n "$caption" ] || { echo "no caption in $name/${name^}Layout.cpp" >&2; exit 1; }
  wine "$bin/$name.exe" &
  pid=$!
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --name "^${caption}\$" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window for $name" >&2; exit 1; }
  # The first paint follows the window's mapping.
  sleep 1
  import -window "$window" "$out/$name.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$out/$name.png"
done
