#!/usr/bin/env bash
# vellumtext.exe under Wine, ended while it writes its document: by Ctrl-C (SIGINT to the Wine
# process, which Wine hands to the program as the console's Ctrl-C) and by a kill without a word
# (SIGKILL, as TerminateProcess ends a process). The temporary document is marked for deletion
# until it is complete, so it goes with the process however it ends; the old document stays.
# The end comes once the document has bytes in it: an end between the temporary file's creation
# and its marking for deletion (two calls apart) would still leave it, a window not tried here.
# Usage: world_faults_wine_test.sh VELLUMTEXT_EXE SOURCE_DIR
set -u
exe=$1
src=$2
work=$(mktemp -d /tmp/vellum-wine-faults.XXXXXX)
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
# shellcheck source=tests/checks.sh
. "$here/checks.sh"

w=Z:${work//\//\\}  # the work folder as Wine shows it
python3 "$here/world_faults.py" folder "$work/Big" 4 10000
mkdir -p "$work/o"

# gone DIR NAME: within a few seconds (the Wine server closes what a process held once it has
# seen it go), DIR holds NAME only and NAME is the old document.
gone() {
    for _ in $(seq 100); do
        [ "$(ls -A "$1")" = "$2" ] && break
        sleep 0.1
    done
    test "$(ls -A "$1")" = "$2" && test "$(cat "$1/$2")" = "old"
}

for signal in INT KILL; do
    echo old >"$work/o/Big.REN"
    result=$(python3 "$here/world_faults.py" watch-file "$work/o/.vellumtext-" "signal:$signal" "$work/out" "$work/err" -- \
        "$src/scripts/wine-run" "$exe" "$w\\Big" -o "$w\\o")
    # (Wine ends a console program on Ctrl-C with exit status 0 where Windows gives
    # STATUS_CONTROL_C_EXIT: the status is not what tells here, the missing success message is.)
    check "SIG$signal while writing: the run ended before it was done" \
        test "${result#* }" = acted -a -z "$(tr -d '\r' <"$work/out")"
    check "SIG$signal while writing: old document kept, nothing left" gone "$work/o" Big.REN
done

"$src/scripts/wine-run" "$exe" "$w\\Big" -o "$w\\o" -q >"$work/out" 2>"$work/err"
check "uninterrupted, the same folder converts" test "$?" -eq 0 -a "$(cat "$work/o/Big.REN")" != old
check "uninterrupted: nothing else left" test "$(ls -A "$work/o")" = Big.REN

finish
