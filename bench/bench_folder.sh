#!/usr/bin/env bash
# The large-folder benchmark: vellumtext (exact mode, decoded mode) against cat on a generated
# mail folder, then on one with twice the messages in every file, to show that the time grows
# linearly.
#
#   bench/bench_folder.sh [MESSAGES [FILES]]     defaults: 100000 messages (about 1 GB) in 8 files
#   BASELINE=path/to/vellumtext                  an earlier build, timed side by side (exact mode)
#
# Builds vellumtext and make_folder in Release (BUILD_DIR, default build-bench), writes the folders
# and documents under a temporary folder in /tmp (removed at the end), and runs each command
# REPEATS times (default 5), alternating, from the page cache, each run after an untimed one.
# vellumtext flushes its document to disk before it replaces the old one, so cat's copy is flushed
# too (cat FILES > out && sync out). Prints the best and the median wall time, every run, MB/s of
# folder bytes, user and system CPU seconds, the ratios to cat, the peak RSS and PASS/FAIL for the
# goals: exact ratio <= 3 on the first folder, decoded mode at most 1.5 times the exact mode, peak
# RSS < 100 MiB, time for the doubled folder <= 2.4 times the first (wall and CPU time).
# The goals are judged on each command's best run: on this virtual machine bursts of other work
# stretch single runs of either command up to fourfold, and the fastest run is the one they
# disturbed least; the medians are printed beside them. Exits with 1 when a goal is missed.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build-bench}
messages=${1:-100000}
files=${2:-8}
repeats=${REPEATS:-5}
baseline=${BASELINE:-}

if ! [ -x /usr/bin/time ]; then
    echo "bench_folder.sh: GNU time is needed for the peak RSS (apt-get install time)" >&2
    exit 2
fi

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUM_BUILD_BENCHMARKS=ON -DVELLUM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target vellumtext make_folder >/dev/null

work=$(mktemp -d /tmp/vellum-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
folder=$work/Inbox
out=$work/out

# timed TIMES CMD...: one run into an empty output folder; appends its wall seconds, user and
# system CPU seconds and peak RSS in KiB. The wall time is taken in nanoseconds around GNU time,
# whose own %e has only 10 ms.
#
# Each timed run follows an untimed one whose output is deleted just before: this virtual
# machine hands memory that stayed free for a few seconds back to its host, and the first write
# into such memory costs several times the copy itself (up to 4 s for a 1.5 GB document, seen
# in runs longer than about two seconds). Written into the memory its untimed run has just
# freed, each command meets the same conditions, and neither pays for the host.
timed() {
    local times=$1
    shift
    rm -rf "$out" && mkdir "$out"
    sync -f "$work"  # nothing left to write back from the run before
    "$@" >/dev/null
    rm -rf "$out" && mkdir "$out"
    sync -f "$work"
    local start end user system rss
    start=$(date +%s%N)
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null
    end=$(date +%s%N)
    read -r user system rss <"$work/time"
    echo "$(calc "%.3f" "($end - $start) / 1e9") $user $system $rss" >>"$times"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
best() { sort -n | head -1; }
column_of() { awk -v c="$1" '{ printf "%s%s", (NR > 1 ? " " : ""), $c }' "$2"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# The commands, by name: cat's copy, flushed; vellumtext in each mode; the baseline build, which
# flushed nothing, beside cat's copy not flushed either (cat-nf).
commands=(cat exact decoded)
[ -n "$baseline" ] && commands+=(cat-nf baseline)
run_command() {
    case $1 in
        cat) timed "$work/cat.times" sh -c 'cat "$@" >"$0/all.cat" && sync "$0/all.cat"' "$out" "$folder"/Folder.idx "$folder"/*.bmf ;;
        cat-nf) timed "$work/cat-nf.times" sh -c 'cat "$@" >"$0/all.cat"' "$out" "$folder"/Folder.idx "$folder"/*.bmf ;;
        exact) timed "$work/exact.times" "$build/vellumtext" --exact "$folder" -o "$out" -q ;;
        decoded) timed "$work/decoded.times" "$build/vellumtext" --decode "$folder" -o "$out" -q ;;
        baseline) timed "$work/baseline.times" "$baseline" "$folder" -o "$out" -q ;;
    esac
}

# measure SCALE: sets best_<command> (seconds), cpu_<command>, rss_<command> (MiB) for that folder.
measure() {
    local scale=$1
    rm -rf "$folder"
    "$build/bench/make_folder" "$folder" --messages "$messages" --files "$files" --scale "$scale" >/dev/null
    local bytes
    bytes=$(stat -c %s "$folder"/* | awk '{ s += $1 } END { print s }')
    cat "$folder"/* >/dev/null  # into the page cache, as for every command alike
    local name
    for name in "${commands[@]}"; do rm -f "$work/$name.times"; done
    for ((i = 0; i < repeats; i++)); do
        for name in "${commands[@]}"; do run_command "$name"; done
    done
    echo "folder: $((messages * scale)) messages in $files files ($((messages * scale / files)) a file)," \
        "$(calc "%.1f" "$bytes / 1e6") MB"
    local times seconds middle cpu user system rss
    for name in "${commands[@]}"; do
        times=$work/$name.times
        seconds=$(cut -d' ' -f1 "$times" | best)
        middle=$(cut -d' ' -f1 "$times" | median)
        # The CPU time of the best run, split into user and system time.
        read -r user system <<<"$(sort -n "$times" | head -1 | cut -d' ' -f2,3)"
        cpu=$(calc "%.2f" "$user + $system")
        rss=$(cut -d' ' -f4 "$times" | sort -n | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')
        printf "  %-9s best %6.3f s (%6.1f MB/s)  median %6.3f s  user %5.2f s  system %5.2f s  runs (%s)  peak RSS %5.1f MiB\n" \
            "$name" "$seconds" "$(calc "%.1f" "$bytes / 1e6 / $seconds")" "$middle" "$user" "$system" \
            "$(column_of 1 "$times")" "$rss"
        local key=${name//-/_}
        printf -v "best_$key" '%s' "$seconds"
        printf -v "median_$key" '%s' "$middle"
        printf -v "cpu_$key" '%s' "$cpu"
        printf -v "rss_$key" '%s' "$rss"
    done
    for name in exact decoded; do
        local b=best_$name m=median_$name
        echo "  ratio $name/cat: $(calc "%.2f" "${!b} / $best_cat") best runs, $(calc "%.2f" "${!m} / $median_cat") medians"
    done
    if [ -n "$baseline" ]; then
        echo "  ratio baseline/cat-nf (neither flushed): $(calc "%.2f" "$best_baseline / $best_cat_nf") best runs," \
            "$(calc "%.2f" "$median_baseline / $median_cat_nf") medians"
    fi
    echo "  ratio decoded/exact: $(calc "%.2f" "$best_decoded / $best_exact") best runs," \
        "$(calc "%.2f" "$median_decoded / $median_exact") medians"
    rm -rf "$folder" "$out"
}

failed=0
goal() {  # goal CONDITION TEXT: CONDITION is an awk expression
    if awk "BEGIN { exit !($1) }"; then echo "PASS $2"; else echo "FAIL $2"; failed=1; fi
}

# Other work on the machine stretches wall times; the load and the CPU seconds tell how much.
echo "== $(nproc) cores, $(uname -sr), $repeats runs each, work folder $work, load $(cut -d' ' -f1-3 /proc/loadavg)"
measure 1
exact_1=$best_exact cpu_1=$cpu_exact ratio_1=$(calc "%.2f" "$best_exact / $best_cat")
decoded_ratio=$(calc "%.2f" "$best_decoded / $best_exact") rss_1=$rss_exact rss_d1=$rss_decoded
measure 2
exact_2=$best_exact cpu_2=$cpu_exact rss_2=$rss_exact rss_d2=$rss_decoded
doubling=$(calc "%.2f" "$exact_2 / $exact_1")
doubling_cpu=$(calc "%.2f" "$cpu_2 / $cpu_1")
echo "doubled messages per file (best exact runs): wall time x$doubling ($exact_1 s -> $exact_2 s)," \
    "CPU time x$doubling_cpu ($cpu_1 s -> $cpu_2 s); load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
echo
goal "$ratio_1 <= 3" "exact/cat $ratio_1 <= 3 (best runs, $messages messages)"
goal "$decoded_ratio <= 1.5" "decoded/exact $decoded_ratio <= 1.5 (best runs, $messages messages)"
goal "$rss_1 < 100 && $rss_d1 < 100" "peak RSS $rss_1 / $rss_d1 MiB (exact / decoded) < 100 MiB ($messages messages)"
goal "$rss_2 < 100 && $rss_d2 < 100" "peak RSS $rss_2 / $rss_d2 MiB (exact / decoded) < 100 MiB ($((2 * messages)) messages)"
goal "$doubling <= 2.4" "doubling the messages per file: wall time x$doubling <= 2.4"
goal "$doubling_cpu <= 2.4" "doubling the messages per file: CPU time x$doubling_cpu <= 2.4"
exit $failed
