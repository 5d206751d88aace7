#!/usr/bin/env bash
# Renders the plug-in's setup dialog under Wine on a virtual X display, as a Japanese Windows
# shows it, and writes its screenshot (the dialog alone) to docs/setup-dialog.png.
#
#   scripts/screenshot-dialog.sh [OUTPUT.png]
#
# A developer's script, not a test. It builds tests/plugin/plugin_setup_shot in the Windows build
# (build-win, or $VELLUM_WIN_BUILD), starts Xvfb on a free display, and runs the program in a Wine
# prefix of its own ($VELLUM_SHOT_PREFIX, by default ~/.cache/vellumtext/wine-shot) that draws
# through the X11 driver inside a virtual desktop, in the ja_JP.UTF-8 locale, with the dialog
# fonts replaced by the IPA fonts. The test prefix (scripts/wine-prefix.sh) draws nothing: it uses
# Wine's null driver. What it needs beyond scripts/install-deps.sh it installs when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/setup-dialog.png}")
build=${VELLUM_WIN_BUILD:-$root/build-win}
prefix=${VELLUM_SHOT_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/vellumtext/wine-shot}
hold=4  # seconds the dialog stays open after it has printed its rectangle

# Xvfb, xwd, ImageMagick, the Japanese fonts, and Wine's own fonts (for Marlett, below).
packages=(xvfb x11-apps imagemagick fonts-ipafont-gothic fonts-wine)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "screenshot-dialog: installing ${missing[*]}: $sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
for tool in wine wineserver i686-w64-mingw32-g++; do
  command -v "$tool" >/dev/null || { echo "screenshot-dialog: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
fi
cmake --build "$build" --target plugin_setup_shot -j2
program=$build/tests/plugin/plugin_setup_shot.exe

export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
xvfb=""
cleanup() {
  wineserver -k 2>/dev/null || true  # this prefix's server only
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to descriptor 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshot-dialog: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  wineboot --init >/dev/null 2>&1
fi
# The X11 driver, whatever the prefix held before. Under the Japanese locale dialogs and captions
# are set in MS UI Gothic, which only Windows ships: the proportional IPA Gothic stands in (left to
# itself Wine picks the fixed-width one, and the label no longer fits its field).
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d x11 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "MS UI Gothic" /t REG_SZ /d IPAPGothic /f >/dev/null 2>&1
# Marlett draws the caption's close box. Debian's Wine looks for its own fonts in a folder that
# does not resolve, so the prefix gets a copy.
cp -f /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
wineserver -w

# A virtual desktop: Wine draws every window's frame itself, as Windows does.
wine explorer /desktop=vellum,1024x768 "$program" "$hold" >"$work/rect" 2>"$work/err" &
run=$!
geometry=""
for _ in $(seq 600); do
  geometry=$(head -n 1 "$work/rect" | tr -d '\r')
  [ -n "$geometry" ] && break
  kill -0 "$run" 2>/dev/null || break
  sleep 0.1
done
if ! [[ $geometry =~ ^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$ ]]; then
  echo "screenshot-dialog: the dialog did not show" >&2
  cat "$work/err" >&2
  exit 1
fi
sleep 0.5
xwd -root -silent | convert xwd:- -crop "$geometry" +repage -strip -define png:compression-level=9 "$out"
wait "$run" || { echo "screenshot-dialog: the program failed" >&2; cat "$work/err" >&2; exit 1; }
echo "screenshot-dialog: $out ($geometry)"
