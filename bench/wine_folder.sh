#!/usr/bin/env bash
# The large folder through the Windows programs under Wine beside the Linux program: vellumtext
# with one and two threads, vellumtext.exe with one and two threads, and the plug-in through the
# substitute host (plugin_convert). Prints each time and whether every document is the Linux one.
#
#   bench/wine_folder.sh [MESSAGES [FILES]]    defaults: 100000 messages in 8 files
#   Needs the Release build of build-bench/ (bench_folder.sh makes it) and the Windows build in
#   build-win/.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
messages=${1:-100000}
files=${2:-8}
# The builds compared alike: the Linux build of build/ and the Windows one of build-win/ (both
# RelWithDebInfo, as the packages are built).
linux=$src/build/vellumtext
exe=$src/build-win/vellumtext.exe
plugin=$src/build-win/tests/plugin/plugin_convert.exe
for program in "$linux" "$src/build-bench/bench/make_folder" "$exe" "$plugin"; do
    [ -x "$program" ] || { echo "wine_folder.sh: build $program first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vellum-wine.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$src/build-bench/bench/make_folder" "$work/data/Inbox" --messages "$messages" --files "$files" --scale 1 >/dev/null
cat "$work/data/Inbox"/* >/dev/null
echo "folder: $messages messages, $(du -sm "$work/data/Inbox" | cut -f1) MB; load $(cut -d' ' -f1-3 /proc/loadavg)"

win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# timed NAME CMD...: runs CMD into a fresh folder $work/NAME and prints its wall time.
timed() {
    local name=$1
    shift
    rm -rf "${work:?}/$name" && mkdir "$work/$name"
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    printf '  %-22s %6.2f s\n' "$name" "$(awk "BEGIN { print ($end - $start) / 1e9 }")"
}
timed linux-j1 "$linux" "$work/data/Inbox" -o "$work/linux-j1" -q -j 1
timed linux-j2 "$linux" "$work/data/Inbox" -o "$work/linux-j2" -q -j 2
timed exe-j1 "$src/scripts/wine-run" "$exe" "$(win "$work/data/Inbox")" -o "$(win "$work/exe-j1")" -q -j 1
timed exe-j2 "$src/scripts/wine-run" "$exe" "$(win "$work/data/Inbox")" -o "$(win "$work/exe-j2")" -q -j 2
timed plugin "$src/scripts/wine-run" "$plugin" "$(win "$work/plugin")" "$(win "$work/data")" 'Inbox\'
reference=$work/linux-j1/Inbox.REN
for name in linux-j2 exe-j1 exe-j2 plugin; do
    if cmp -s "$reference" "$work/$name/Inbox.REN"; then echo "  $name: the same document"; else echo "  $name: DIFFERENT"; fi
done
