#!/usr/bin/env bash
# The vellumtext program against what the world does to it while it runs: files that shrink under
# it, FIFOs and devices where files should be, signals, read and write errors of the system,
# folders it cannot list, closed standard streams, read-only documents and folders, hostile
# settings files and names. Whatever happens, the run ends with the whole document or with exit 1
# and the reason; an older document stays as it was and nothing else is left behind.
# Usage: world_faults_test.sh VELLUMTEXT SOURCE_DIR NO_NAMELESS_FILES
set -u
exe=$1
src=$2
no_nameless=$3
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
unset XDG_DESKTOP_DIR
# Messages in English (a result's own Japanese text and path stay the first two lines).
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C
mkdir -p "$HOME"
here=$(dirname "$0")
# shellcheck source=tests/checks.sh
. "$here/checks.sh"
helper() { python3 "$here/world_faults.py" "$@"; }

run() {  # run ARGS...: sets rc, out, and err: the result's message and path (its first two lines)
    "$exe" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    out=$(cat "$work/out")
    err=$(reported)
}
reported() { head -n 2 "$work/err"; }
# kept DIR NAME: the output folder DIR holds NAME only, and NAME is the old document.
kept() { test "$(ls -A "$1")" = "$2" && test "$(cat "$1/$2")" = "old"; }
# Under AddressSanitizer the program needs far more address space than any limit of ours.
sanitized() { [ -n "${ASAN_OPTIONS:-}" ]; }
# strace (ptrace) makes the system's calls fail where no real disk would on demand.
can_trace() { strace -f -qq -o /dev/null true 2>/dev/null; }
# strace ARGS...: LeakSanitizer stops a process's threads with ptrace itself at its end, which a
# traced process cannot have done: under strace it is off.
strace() {
    if sanitized; then
        ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 command strace "$@"
    else
        command strace "$@"
    fi
}
# whole STATUS DOCUMENT...: the run succeeded and every DOCUMENT is the sample's.
whole() {
    local status=$1
    shift
    [ "$status" -eq 0 ] || return 1
    for document in "$@"; do cmp -s "$document" "$reference" || return 1; done
}

reference=$src/tests/data/Inbox.REN
cp -r "$src/examples/Inbox" "$work/Inbox"
big=$work/Big
helper folder "$big" 4 10000
o=$work/o
mkdir -p "$o"

# ---- a file that becomes shorter while the run reads it ----
# The run is stopped once it has looked at the file (its size noted, its first pass done), the
# file is cut to a third, and the run goes on: it must meet the change and say so, not write a
# document with messages missing. The run on one thread has made its first pass over the index
# when it opens the document, and over 00003.bmf when it opens 00004.bmf, ahead of the records
# of 00003.bmf.
for file in 00003.bmf Folder.idx; do
    case $file in
        Folder.idx) after="$o/" ;;
        *) after="$big/00004.bmf" ;;
    esac
    echo old >"$o/Big.REN"
    cp "$big/$file" "$work/saved"
    result=$(helper watch "$after" "truncate:$big/$file" "$work/out" "$work/err" -- "$exe" "$big" -o "$o" -j 1)
    err=$(reported)
    case $file in
        Folder.idx) message="インデックスファイルを開けません。" ;;
        *) message="メールファイルを開けません。" ;;
    esac
    check "$file cut during the run: the run met the cut" test "$result" = "1 acted"
    check "$file cut during the run: exit 1, message and path" test "$err" = "$message
$big/$file"
    check "$file cut during the run: old document kept, nothing left" kept "$o" Big.REN
    mv "$work/saved" "$big/$file"
done
# The folder as it is now converts in full (the reference for the runs below).
run "$big" -o "$o" -q
check "the big folder converts" test "$rc" -eq 0
mv "$o/Big.REN" "$work/Big.reference"

# ---- FIFOs and devices where the index or a message file should be ----
fifo_folder() {  # fifo_folder DIR FILE: a copy of the sample folder with FILE a FIFO
    rm -rf "$1" && cp -r "$work/Inbox" "$1" && rm "$1/$2" && mkfifo "$1/$2"
}
fifo_folder "$work/FifoIndex" Folder.idx
timeout 10 "$exe" "$work/FifoIndex" -o "$o" >"$work/out" 2>"$work/err"
check "Folder.idx a FIFO: exit 1 at once with the message" test "$?" -eq 1 -a "$(reported)" = "インデックスファイルを開けません。
$work/FifoIndex/Folder.idx"
fifo_folder "$work/FifoMessage" 00002.bmf
timeout 10 "$exe" "$work/FifoMessage" -o "$o" >"$work/out" 2>"$work/err"
check "a .bmf a FIFO: exit 1 at once with the message" test "$?" -eq 1 -a "$(reported)" = "メールファイルを開けません。
$work/FifoMessage/00002.bmf"
check "FIFOs: no document" test ! -e "$o/FifoIndex.REN" -a ! -e "$o/FifoMessage.REN"

mkdir -p "$work/data" "$work/tree"
fifo_folder "$work/data/a" Folder.idx
fifo_folder "$work/data/b" 00001.bmf
cp -r "$work/Inbox" "$work/data/c"
timeout 20 "$exe" --recursive "$work/data" -o "$work/tree" >"$work/out" 2>"$work/err"
check "recursive over FIFOs: exit 1, not stuck" test "$?" -eq 1
check "recursive over FIFOs: the later folder is converted" cmp -s "$work/tree/c/c.REN" "$reference"
check "recursive over FIFOs: both reported" grep -q "1 folder(s) converted, 2 failed" "$work/err"
rm -rf "$work/data" "$work/tree"

for device in /dev/zero /dev/urandom; do
    for file in Folder.idx 00001.bmf; do
        rm -rf "$work/Dev" && cp -r "$work/Inbox" "$work/Dev" && ln -sf "$device" "$work/Dev/$file"
        # At most 10 s and, where the address space can be limited, 400 MB.
        (if ! sanitized; then ulimit -v 400000; fi; exec timeout 10 "$exe" "$work/Dev" -o "$o") >"$work/out" 2>"$work/err"
        check "$file a link to $device: exit 1, bounded, with the message" test "$?" -eq 1 -a -n "$(cat "$work/err")"
        check "$file a link to $device: no document" test ! -e "$o/Dev.REN"
    done
done

# ---- signals ----
# Each signal comes once the run has its document open in the output folder. The document is
# nameless until it is complete (SIGKILL too leaves nothing); where the file system cannot make
# a nameless file the run falls back to a hidden temporary name, which the handler of SIGINT,
# SIGTERM and SIGHUP removes.
for signal in INT TERM HUP KILL; do
    echo old >"$o/Big.REN"
    result=$(helper watch "$o/" "signal:$signal" "$work/out" "$work/err" -- "$exe" "$big" -o "$o")
    check "SIG$signal: the signal ended the run" test "$result" = "signal:$signal acted"
    check "SIG$signal: old document kept, nothing left" kept "$o" Big.REN
done
# The named temporary file: where no nameless file can be made (no_nameless_files refuses them
# as such a file system does).
for signal in INT TERM HUP; do
    echo old >"$o/Big.REN"
    result=$(helper watch "$o/.vellumtext-" "signal:$signal" "$work/out" "$work/err" -- "$no_nameless" "$exe" "$big" -o "$o")
    check "named temporary file, SIG$signal: the signal ended the run" test "$result" = "signal:$signal acted"
    check "named temporary file, SIG$signal: old document kept, nothing left" kept "$o" Big.REN
done
"$no_nameless" "$exe" "$big" -o "$o" >"$work/out" 2>"$work/err"
check "named temporary file: the whole document" test "$?" -eq 0
check "named temporary file: the same document" cmp -s "$o/Big.REN" "$work/Big.reference"
check "named temporary file: nothing else left" test "$(ls -A "$o")" = "Big.REN"
if can_trace; then
    # The signal at the first call after the temporary file is made (its permission bits are
    # set), before the run does anything else: the file must already be known to the handler.
    for signal in INT TERM HUP; do
        echo old >"$o/Big.REN"
        # (The shell's own note of a command a signal ended goes nowhere.)
        status=$( {
            strace -f -qq -o /dev/null -e trace=fchmod -e "inject=fchmod:signal=$signal:when=1" \
                "$no_nameless" "$exe" "$big" -o "$o" >"$work/out" 2>"$work/err"
            echo $?
        } 2>/dev/null)
        check "named temporary file, SIG$signal as it is made: the signal ended the run" \
            test "$status" -eq $((128 + $(kill -l "$signal")))
        check "named temporary file, SIG$signal as it is made: old document kept, nothing left" kept "$o" Big.REN
        rm -f "$o"/.vellumtext-*  # what a failure left would fail the checks after it too
    done
else
    echo "SKIPPED: a signal as the named temporary file is made (strace cannot trace here)"
fi
rm -f "$o/Big.REN"

# ---- errors of the system's calls ----
if can_trace; then
    # traced NAME MESSAGE PATH STRACE-ARGS...: the sample folder under the failing call.
    traced() {
        local name=$1 message=$2 path=$3
        shift 3
        echo old >"$o/Inbox.REN"
        strace -f -qq -o /dev/null "$@" "$exe" "$work/Inbox" -o "$o" >"$work/out" 2>"$work/err"
        check "$name: exit 1, message and path" test "$?" -eq 1 -a "$(reported)" = "$message
$path"
        check "$name: old document kept, nothing left" kept "$o" Inbox.REN
    }
    traced "read error in a .bmf" "メールファイルを開けません。" "$work/Inbox/00002.bmf" \
        -P "$work/Inbox/00002.bmf" -e trace=pread64 -e inject=pread64:error=EIO
    traced "read error in Folder.idx" "インデックスファイルを開けません。" "$work/Inbox/Folder.idx" \
        -P "$work/Inbox/Folder.idx" -e trace=pread64 -e inject=pread64:error=EIO
    # The run's first write is the document's (AddressSanitizer's runtime writes too: not there).
    if ! sanitized; then
        traced "no space left" "出力ファイルを書き込めません。" "$o/Inbox.REN" \
            -e trace=write -e inject=write:error=ENOSPC:when=1
    fi
    traced "the disk fails to sync" "出力ファイルを書き込めません。" "$o/Inbox.REN" \
        -e trace=fsync -e inject=fsync:error=EIO
    traced "the rename fails" "出力ファイルを書き込めません。" "$o/Inbox.REN" \
        -e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:error=EIO
    rm -f "$o/Inbox.REN"
else
    echo "SKIPPED: errors of the system's calls (strace cannot trace here)"
fi

# ---- recursive runs: folders that cannot be listed, closed standard streams ----
mkdir -p "$work/data/box" "$work/data/deep" "$work/tree"
cp -r "$work/Inbox" "$work/data/box/Inbox"
# A folder whose path is longer than the system takes: not even root can list it.
long=$(printf 'd%.0s' {1..250})
(cd "$work/data/deep" && for _ in $(seq 18); do mkdir "$long" && cd "$long" || exit 1; done)
unlistable=1
if [ "$(id -u)" -ne 0 ]; then
    mkdir -p "$work/data/locked/Inbox" && cp -r "$work/Inbox/." "$work/data/locked/Inbox/" && chmod 000 "$work/data/locked"
    unlistable=2
fi
run --recursive "$work/data" -o "$work/tree"
check "unlistable folder: exit 1" test "$rc" -eq 1
check "unlistable folder: reported" test "$(grep -c "cannot list the folder" "$work/err")" -eq "$unlistable"
check "unlistable folder: counted as failed, the others converted" grep -q "1 folder(s) converted, $unlistable failed" "$work/err"
check "unlistable folder: the mail folder beside it converted" cmp -s "$work/tree/box/Inbox/Inbox.REN" "$reference"
chmod -R u+rwx "$work/data" 2>/dev/null
rm -rf "$work/data/deep" "$work/data/locked" "$work/tree"
cp -r "$work/Inbox" "$work/data/box/Second"
mkdir -p "$work/tree"

"$exe" --recursive "$work/data" -o "$work/tree" >&- 2>&-
check "closed standard output and error: exit 0, every document whole" \
    whole "$?" "$work/tree/box/Inbox/Inbox.REN" "$work/tree/box/Second/Second.REN"
rm -rf "$work/tree" && mkdir -p "$work/tree"
"$exe" --recursive "$work/data" -o "$work/tree" 2>"$work/err" | head -c0
check "standard output closed by its reader: exit 0, every document whole" \
    whole "${PIPESTATUS[0]}" "$work/tree/box/Inbox/Inbox.REN" "$work/tree/box/Second/Second.REN"
rm -rf "$work/data" "$work/tree"

# ---- permissions: kept, and read-only refused even for root ----
echo old >"$o/Inbox.REN" && chmod 600 "$o/Inbox.REN"
run "$work/Inbox" -o "$o"
check "a 0600 document: replaced" whole "$rc" "$o/Inbox.REN"
check "a 0600 document: stays 0600" test "$(stat -c %a "$o/Inbox.REN")" = 600
echo old >"$o/Inbox.REN" && chmod 444 "$o/Inbox.REN"
run "$work/Inbox" -o "$o"
check "a read-only document: exit 1, message and path" test "$rc" -eq 1 -a "$err" = "出力ファイルを書き込めません。
$o/Inbox.REN"
check "a read-only document: kept as it was, still read-only" test "$(cat "$o/Inbox.REN")" = old -a "$(stat -c %a "$o/Inbox.REN")" = 444
check "a read-only document: nothing left" test "$(ls -A "$o")" = Inbox.REN
mkdir -p "$work/ro" && chmod 555 "$work/ro"
run "$work/Inbox" -o "$work/ro"
check "a read-only output folder: exit 1, message and path" test "$rc" -eq 1 -a "$err" = "出力ファイルを書き込めません。
$work/ro/Inbox.REN"
check "a read-only output folder: nothing in it" test -z "$(ls -A "$work/ro")"
chmod 755 "$work/ro"
rm -f "$o/Inbox.REN"

# ---- the stored output folder ----
ini=$XDG_CONFIG_HOME/vellumtext/VellumText.ini
run --set-output-dir "$work/line
break"
check "--set-output-dir with a line break: usage error, nothing stored" test "$rc" -eq 2 -a ! -e "$ini"
run --set-output-dir "/$(printf 'x%.0s' {1..259})"
check "--set-output-dir over 259 bytes: usage error, nothing stored" test "$rc" -eq 2 -a ! -e "$ini"
run --set-output-dir "$o"
check "--set-output-dir stores a good folder" test "$rc" -eq 0 -a -f "$ini"
stored=$(sha256sum <"$ini")
run --set-output-dir "/$(printf 'x%.0s' {1..300})"
check "--set-output-dir over 259 bytes: the stored file unchanged" test "$rc" -eq 2 -a "$(sha256sum <"$ini")" = "$stored"
(cd "$work" && exec "$exe" --set-output-dir relative/out >/dev/null 2>&1)
check "a relative folder is stored as an absolute one" grep -aq "^Default=$work/relative/out" "$ini"

rm "$ini" && mkdir "$ini"
run --set-output-dir "$o"
check "settings file a folder: exit 1 with the reason" test "$rc" -eq 1 -a -n "$err"
check "settings file a folder: left as it was" test -d "$ini" -a -z "$(ls -A "$ini")"
rmdir "$ini" && mkfifo "$ini"
timeout 10 "$exe" --set-output-dir "$o" >"$work/out" 2>"$work/err"
check "settings file a FIFO: exit 1 at once" test "$?" -eq 1
check "settings file a FIFO: left as it was" test -p "$ini"
timeout 10 "$exe" "$work/Inbox" >"$work/out" 2>"$work/err"
check "settings file a FIFO: a run does not wait for it" test "$?" -eq 1 -a "$(reported)" = "出力フォルダが存在しません。
$HOME/Desktop"
rm "$ini" && { printf '[OutputPath]\nDefault=%s\n' "$o"; head -c 1100000 /dev/zero | tr '\0' ';'; } >"$ini"
big_ini=$(sha256sum <"$ini")
run --set-output-dir "$work"
check "settings file over 1 MB: exit 1 with the reason" test "$rc" -eq 1 -a -n "$err"
check "settings file over 1 MB: left as it was" test "$(sha256sum <"$ini")" = "$big_ini"
rm "$ini"

# ---- names ----
# On Linux "\" is a byte of a name like any other: "z\" is not "z".
mkdir -p "$work/names"
cp -r "$work/Inbox" "$work/names/z\\"
cp -r "$src/tests/data/RealMail" "$work/names/z"
run "$work/names/z\\" -o "$o"
check "the folder z\\ is converted, not z" whole "$rc" "$o/z.REN"

finish
