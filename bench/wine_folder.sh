#!/usr/bin/env bash
# The large folder through the Windows programs under Wine beside the Linux program: vellumtext
# with one and two threads, vellumtext.exe with one and two threads, and the plug-in through the
# substitute host (plugin_convert). Prints each command's best and median wall time, the ratios
# to Linux, whether a second thread ever made a run slower, and whether every document is the
# Linux one.
#
#   bench/wine_folder.sh [MESSAGES [FILES]]    defaults: 100000 messages in 8 files
#   REPEATS=n                                  runs of each command (default 3), alternating
#   Needs the Linux build in build/ and the Windows build in build-win/ (both RelWithDebInfo,
#   as the packages are built), and make_folder of build-bench/ (bench_folder.sh makes it).
#
# Wine's server is started once and kept for the whole script: a plug-in runs inside the host,
# which is running already, so the start of Wine's server and services (a second or more) is no
# part of a conversion. What a Windows program's start still costs under Wine is printed apart
# (an empty run, vellumtext.exe --version) and is part of each vellumtext.exe time.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
messages=${1:-100000}
files=${2:-8}
repeats=${REPEATS:-3}
linux=$src/build/vellumtext
exe=$src/build-win/vellumtext.exe
plugin=$src/build-win/tests/plugin/plugin_convert.exe
for program in "$linux" "$src/build-bench/bench/make_folder" "$exe" "$plugin"; do
    [ -x "$program" ] || { echo "wine_folder.sh: build $program first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vellum-wine.XXXXXX)
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
wineserver -p 2>/dev/null || true  # fails when a server runs already; that one serves then
trap 'rm -rf "$work"' EXIT
"$src/build-bench/bench/make_folder" "$work/data/Inbox" --messages "$messages" --files "$files" --scale 1 >/dev/null
cat "$work/data/Inbox"/* >/dev/null
echo "folder: $messages messages, $(du -sm "$work/data/Inbox" | cut -f1) MB; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
seconds() {  # CMD...: its wall seconds
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk "BEGIN { printf \"%.3f\", ($end - $start) / 1e9 }"
}
declare -A runs
names=(linux-j1 linux-j2 exe-j1 exe-j2 plugin)
run() {  # NAME: one run into a fresh folder $work/NAME; appends its time to runs[NAME]
    local name=$1
    rm -rf "${work:?}/$name" && mkdir "$work/$name"
    local t
    case $name in
        linux-j*) t=$(seconds "$linux" "$work/data/Inbox" -o "$work/$name" -q -j "${name#linux-j}") ;;
        exe-j*) t=$(seconds "$src/scripts/wine-run" "$exe" "$(win "$work/data/Inbox")" -o "$(win "$work/$name")" -q -j "${name#exe-j}") ;;
        plugin) t=$(seconds "$src/scripts/wine-run" "$plugin" "$(win "$work/$name")" "$(win "$work/data")" 'Inbox\') ;;
    esac
    runs[$name]="${runs[$name]:-} $t"
}
best() { tr ' ' '\n' <<<"$1" | grep . | sort -n | head -1; }
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

start_runs=""
for _ in 1 2 3; do start_runs="$start_runs $(seconds "$src/scripts/wine-run" "$exe" --version)"; done
# Each timed run follows an untimed run of the same command, as in bench_folder.sh: this virtual
# machine hands memory left free for a few seconds back to its host, and the first writes into
# such memory cost several times the conversion; so every command writes into memory just freed.
for _ in $(seq "$repeats"); do
    for name in "${names[@]}"; do
        run "$name"
        runs[$name]=${runs[$name]% *}
        run "$name"
    done
done
printf '  %-9s best %6.3f s\n' "wine start" "$(best "$start_runs")"
for name in "${names[@]}"; do
    printf '  %-9s best %6.3f s  median %6.3f s  runs (%s)\n' "$name" "$(best "${runs[$name]}")" \
        "$(median "${runs[$name]}")" "${runs[$name]# }"
done
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
echo "  ratio exe-j1/linux-j1 $(ratio "$(best "${runs[exe-j1]}")" "$(best "${runs[linux-j1]}")") best," \
    "$(ratio "$(median "${runs[exe-j1]}")" "$(median "${runs[linux-j1]}")") medians"
echo "  ratio exe-j2/linux-j2 $(ratio "$(best "${runs[exe-j2]}")" "$(best "${runs[linux-j2]}")") best," \
    "$(ratio "$(median "${runs[exe-j2]}")" "$(median "${runs[linux-j2]}")") medians"
echo "  ratio plugin/linux-j2 $(ratio "$(best "${runs[plugin]}")" "$(best "${runs[linux-j2]}")") best," \
    "$(ratio "$(median "${runs[plugin]}")" "$(median "${runs[linux-j2]}")") medians"
# A second thread never slower: every pair of runs, Linux and Windows alike.
for pair in linux exe; do
    read -ra one <<<"${runs[$pair-j1]}"
    read -ra two <<<"${runs[$pair-j2]}"
    slower=0
    for i in "${!one[@]}"; do
        if awk "BEGIN { exit !(${two[$i]} > ${one[$i]}) }"; then slower=$((slower + 1)); fi
    done
    echo "  $pair: two threads slower than one in $slower of ${#one[@]} runs"
done
reference=$work/linux-j1/Inbox.REN
for name in linux-j2 exe-j1 exe-j2 plugin; do
    if cmp -s "$reference" "$work/$name/Inbox.REN"; then echo "  $name: the same document"; else echo "  $name: DIFFERENT"; fi
done
