#!/usr/bin/env bash
# One message holding one very long body line (1 GB by default), converted by the Linux
# vellumtext and by the plug-in under Wine (plugin_convert, the substitute host): prints the time,
# the Linux run's peak memory and whether the two documents are the same.
#
#   bench/long_line.sh [BYTES]        the Linux build in build/, the Windows build in build-win/
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bytes=${1:-1000000000}
linux=$src/build/vellumtext
plugin=$src/build-win/tests/plugin/plugin_convert.exe
for program in "$linux" "$plugin"; do
    [ -x "$program" ] || { echo "long_line.sh: build $program first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vellum-long.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/Long" "$work/linux" "$work/dll"
printf '0\001K\001m\001s\001\001\001\001\001\001\001\001\001\001\001\001\001iso-2022-jp\n' >"$work/data/Long/Folder.idx"
# ISO-2022-JP text: pairs cut by every piece's end, the hardest way for the converter.
{
    printf 'X-Becky-Status: 0,0,0,0,0,K\n\n\033$B'
    python3 -c 'import sys
left = int(sys.argv[1]) // 2
while left > 0:
    n = min(left, 1 << 20)
    sys.stdout.buffer.write(b"$\"" * n)
    left -= n' "$bytes"
    printf '\033(B\n.\n'
} >"$work/data/Long/m.bmf"
echo "message file: $(stat -c %s "$work/data/Long/m.bmf") bytes, one body line"

start=$(date +%s%N)
/usr/bin/time -f "%M" -o "$work/rss" "$linux" "$work/data/Long" -o "$work/linux" -q
end=$(date +%s%N)
echo "linux vellumtext: $(awk "BEGIN { printf \"%.1f\", ($end - $start) / 1e9 }") s, peak RSS $(awk '{ printf "%.0f", $1 / 1024 }' "$work/rss") MiB"

win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
start=$(date +%s%N)
"$src/scripts/wine-run" "$plugin" "$(win "$work/dll")" "$(win "$work/data")" 'Long\' >"$work/dll.out"
end=$(date +%s%N)
echo "plug-in under Wine: $(awk "BEGIN { printf \"%.1f\", ($end - $start) / 1e9 }") s, $(tr -d '\r' <"$work/dll.out" | cut -f4)"
if cmp -s "$work/linux/Long.REN" "$work/dll/Long.REN"; then
    echo "documents: the same, $(stat -c %s "$work/linux/Long.REN") bytes"
else
    echo "documents: DIFFERENT"
    exit 1
fi
