#!/usr/bin/env bash
# Drives the vellumtext program as a user would: arguments, exit status, what it prints and
# what it leaves on disk, in English and in Japanese. Usage: cli_test.sh VELLUMTEXT SOURCE_DIR VERSION
set -u
exe=$1
src=$2
version=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
unset XDG_DESKTOP_DIR
# English unless a check asks for Japanese.
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C
mkdir -p "$HOME"
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"

run() {  # run ARGS...: sets rc, out, err
    "$exe" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

cp -r "$src/examples/Inbox" "$work/Inbox"
sums_before=$(cd "$work/Inbox" && sha256sum * | sort)
mkdir -p "$work/o"

run "$work/Inbox" -o "$work/o"
check "sample converts" test "$rc" -eq 0
check "success message" test "$out" = "出力しました。
$work/o/Inbox.REN
The document has been written."
check "document matches the expected one" cmp -s "$work/o/Inbox.REN" "$src/tests/data/Inbox.REN"
check "nothing else in the output folder" test "$(ls -A "$work/o")" = "Inbox.REN"
check "input files unchanged" test "$(cd "$work/Inbox" && sha256sum * | sort)" = "$sums_before"

# Mail as mailers really send it: half-width katakana, parameters after a TAB, Postfix dates,
# signature continuations and delivery dates.
run "$src/tests/data/RealMail" -o "$work/o" -q
check "real mail converts to its expected document" cmp -s "$work/o/RealMail.REN" "$src/tests/data/RealMail.REN"
check "no escape byte in the document" test "$(grep -c $'\x1b' "$work/o/RealMail.REN")" -eq 0
rm "$work/o/RealMail.REN"

# ---- the decoded mode ----
differs() { ! cmp -s "$1" "$2"; }
run "$src/tests/data/Decoded" -o "$work/o" -q --decode
check "decoded: mail of every shape to its expected document" cmp -s "$work/o/Decoded.REN" "$src/tests/data/Decoded.REN"
run "$src/tests/data/Decoded" -o "$work/o" -q
check "without a flag or a stored mode: the exact mode" differs "$work/o/Decoded.REN" "$src/tests/data/Decoded.REN"
run --set-mode decoded
check "--set-mode decoded is stored" test "$rc" -eq 0 -a "$(grep -A1 '^\[Options\]' "$XDG_CONFIG_HOME/vellumtext/VellumText.ini" | tail -1)" = "Decode=1"
run "$src/tests/data/Decoded" -o "$work/o" -q
check "the stored mode holds" cmp -s "$work/o/Decoded.REN" "$src/tests/data/Decoded.REN"
run "$src/tests/data/Decoded" -o "$work/o" -q --exact
check "--exact overrides the stored mode" differs "$work/o/Decoded.REN" "$src/tests/data/Decoded.REN"
run "$src/tests/data/Decoded" -o "$work/o" -q --exact --decode
check "the last of --exact and --decode wins" cmp -s "$work/o/Decoded.REN" "$src/tests/data/Decoded.REN"
run --set-mode exact
run "$src/tests/data/Decoded" -o "$work/o" -q
check "--set-mode exact is stored" differs "$work/o/Decoded.REN" "$src/tests/data/Decoded.REN"
for bad in "--set-mode" "--set-mode other" "--set-mode decoded x" "--set-mode exact --decode"; do
    # shellcheck disable=SC2086
    run $bad
    check "usage error for '$bad'" test "$rc" -eq 2
done
rm -f "$work/o/Decoded.REN"

rm "$work/o/Inbox.REN"
run "$work/Inbox/" --output-dir="$work/o/" -q
check "trailing separators name the same document, quietly" test "$rc" -eq 0 -a -z "$out" -a -f "$work/o/Inbox.REN"

(cd "$work/Inbox" && "$exe" . -o ../o >/dev/null 2>&1)
check "'.' is named after the real folder" test -f "$work/o/Inbox.REN" -a ! -e "$work/o/.REN"

mkdir -p "$work/Empty"
echo "old" >"$work/o/Empty.REN"
run "$work/Empty" -o "$work/o"
check "missing index: exit 1" test "$rc" -eq 1
check "missing index: message and path on stderr" test "$err" = "インデックスファイルを開けません。
$work/Empty/Folder.idx
Cannot open the index file."
check "missing index: old document kept" test "$(cat "$work/o/Empty.REN")" = "old"

cp -r "$work/Inbox" "$work/Broken"
rm "$work/Broken/00002.bmf"
run "$work/Broken" -o "$work/o"
check "missing message file: exit 1 and its path" test "$rc" -eq 1 -a "$err" = "メールファイルを開けません。
$work/Broken/00002.bmf
Cannot open a mail file."
check "missing message file: nothing written" test ! -e "$work/o/Broken.REN" -a "$(ls -A "$work/o" | grep -c vellumtext)" -eq 0

for threads in 1 3; do
    mkdir -p "$work/o$threads"
    run "$work/Inbox" -o "$work/o$threads" -j "$threads"
    check "-j $threads gives the same document" cmp -s "$work/o$threads/Inbox.REN" "$src/tests/data/Inbox.REN"
done

run "$work/Inbox" -o "$work/nowhere"
check "missing output folder" test "$rc" -eq 1 -a "$err" = "出力フォルダが存在しません。
$work/nowhere
The output folder does not exist."

run "$work/Inbox" -o "$work/o/Inbox.REN"
check "output folder is a file" test "$rc" -eq 1 -a "$err" = "出力ファイルを書き込めません。
$work/o/Inbox.REN/Inbox.REN
Cannot write the output file."

if [ "$(id -u)" -ne 0 ]; then
    mkdir -p "$work/ro" && chmod a-w "$work/ro"
    run "$work/Inbox" -o "$work/ro"
    check "read-only output folder" test "$rc" -eq 1
fi

# A 100 MB body line converts under a 300 MB address-space limit: it is never held whole. Out of
# memory (a 200 MB header line, which the header rules take apart whole, under that limit) is
# reported like any other failure to complete the document, and leaves nothing behind. (Not under
# AddressSanitizer, which needs far more address space for itself.)
if [ -z "${ASAN_OPTIONS:-}" ]; then
    mkdir -p "$work/Huge" "$work/small"
    printf '0\001K\001m\001s\n' >"$work/Huge/Folder.idx"
    { printf 'X-Becky-Status: 0,0,0,0,0,K\n\n'; head -c 100000000 /dev/zero | tr '\0' 'a'; printf '\n.\n'; } >"$work/Huge/m.bmf"
    (ulimit -v 300000; "$exe" "$work/Huge" -o "$work/small" >"$work/out" 2>"$work/err")
    rc=$?
    check "a 100 MB line: converted in bounded memory" test "$rc" -eq 0 -a "$(tr -d '\r' <"$work/small/Huge.REN" | grep -c '^a*$')" -ge 1 \
        -a "$(stat -c %s "$work/small/Huge.REN")" -gt 100000000
    rm -f "$work/small/Huge.REN"
    { printf 'Date: '; head -c 200000000 /dev/zero | tr '\0' 'a'; printf '\nX-Becky-Status: 0,0,0,0,0,K\n\nbody\n.\n'; } >"$work/Huge/m.bmf"
    (ulimit -v 300000; "$exe" "$work/Huge" -o "$work/small" >"$work/out" 2>"$work/err")
    rc=$?
    check "out of memory: exit 1 and the output message" test "$rc" -eq 1 -a "$(cat "$work/err")" = "出力ファイルを書き込めません。
$work/small/Huge.REN
Cannot write the output file."
    check "out of memory: nothing left behind" test -z "$(ls -A "$work/small")"
    rm -rf "$work/Huge"
fi

run "$work/Inbox"
check "no setting, no desktop folder: reported" test "$rc" -eq 1 -a "$err" = "出力フォルダが存在しません。
$HOME/Desktop
The output folder does not exist."
mkdir -p "$HOME/Desktop"
run "$work/Inbox"
check "desktop is the default output folder" test "$rc" -eq 0 -a -f "$HOME/Desktop/Inbox.REN"

mkdir -p "$work/stored"
run --set-output-dir "$work/stored"
check "--set-output-dir stores the folder" test "$rc" -eq 0 -a -f "$XDG_CONFIG_HOME/vellumtext/VellumText.ini"
run "$work/Inbox"
check "the stored folder is used" test "$rc" -eq 0 -a -f "$work/stored/Inbox.REN"
run "$work/Inbox" -o "$work/o"
check "-o wins over the stored folder" test "$rc" -eq 0 -a "$out" = "出力しました。
$work/o/Inbox.REN
The document has been written."

mkdir -p "$work/data/box1" "$work/data/box2" "$work/tree"
cp -r "$work/Inbox" "$work/data/box1/Inbox"
cp -r "$work/Inbox" "$work/data/box2/Inbox"
cp -r "$work/Broken" "$work/data/box2/Broken"
run --recursive "$work/data" -o "$work/tree"
check "recursive: exit 1 when a folder failed" test "$rc" -eq 1
check "recursive: same-named folders kept apart" cmp -s "$work/tree/box1/Inbox/Inbox.REN" "$work/tree/box2/Inbox/Inbox.REN"
check "recursive: the failure is reported and the others go on" test -f "$work/tree/box2/Inbox/Inbox.REN" -a ! -e "$work/tree/box2/Broken/Broken.REN"
check "recursive: summary" test "$(tail -1 "$work/err")" = "2 folder(s) converted, 1 failed"
check "recursive: the failed folder's message" test "$(grep -A2 'メールファイルを開けません。' "$work/err")" = "メールファイルを開けません。
$work/data/box2/Broken/00002.bmf
Cannot open a mail file."
rm -rf "$work/data/box2/Broken"
run -r "$work/data" -o "$work/tree" -q
check "recursive: exit 0 and quiet when all convert" test "$rc" -eq 0 -a -z "$out" -a -z "$err"
run -r "$work/home" -o "$work/tree"
check "recursive: no mail folder at all" test "$rc" -eq 1 -a -n "$err"

run --help
check "--help" test "$rc" -eq 0 -a "$(head -1 "$work/out")" = "Usage: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER"
run --version
check "--version is the project's" test "$rc" -eq 0 -a "$out" = "vellumtext $version"
for bad in "" "--bogus" "-o" "a b" "--set-output-dir" "-j 0 x" "-j 65 x" "--threads=2x x" "-j"; do
    # shellcheck disable=SC2086
    run $bad
    check "usage error for '$bad'" test "$rc" -eq 2 -a -n "$err"
done
run -j 0 x
check "usage error: what is wrong, then the help" test "$(head -3 "$work/err")" = "vellumtext: option -j needs a number of threads from 1 to 64

Usage: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER"

# ---- the user's language ----
# Japanese when LC_ALL, else LC_MESSAGES, else LANG (the first one set and not empty) starts
# with "ja": help, usage errors, notes and summary, and the result message without its English
# line. The document is the same in every language.
in_locale() {  # in_locale "VAR=VALUE ..." ARGS...: run with only those locale variables set
    local vars=$1
    shift
    # shellcheck disable=SC2086
    env -u LC_ALL -u LC_MESSAGES -u LANG $vars "$exe" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
ja="LANG=ja_JP.UTF-8"
mkdir -p "$work/ja"
in_locale "$ja" "$work/Inbox" -o "$work/ja"
check "Japanese: success message without an English line" test "$rc" -eq 0 -a "$out" = "出力しました。
$work/ja/Inbox.REN"
check "Japanese: the same document" cmp -s "$work/ja/Inbox.REN" "$src/tests/data/Inbox.REN"
in_locale "$ja" "$work/Inbox" -o "$work/nowhere"
check "Japanese: failure message and path only" test "$rc" -eq 1 -a "$err" = "出力フォルダが存在しません。
$work/nowhere"
in_locale "$ja" --help
check "Japanese: help" test "$rc" -eq 0 -a "$(head -1 "$work/out")" = "使い方: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER"
in_locale "$ja" -j 0 x
check "Japanese: usage error, then the help" test "$rc" -eq 2 -a "$(head -3 "$work/err")" = "vellumtext: オプション -j のスレッド数は 1 から 64 までで指定してください

使い方: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER"
in_locale "$ja" --bogus
check "Japanese: unknown option" test "$rc" -eq 2 -a "$(head -1 "$work/err")" = "vellumtext: --bogus というオプションはありません"
in_locale "$ja" -r "$work/Inbox/Folder.idx" -o "$work/ja"
check "Japanese: not a folder" test "$rc" -eq 1 -a "$err" = "vellumtext: フォルダではありません: $work/Inbox/Folder.idx"
cp -r "$work/Broken" "$work/data/box2/Broken"
in_locale "$ja" -r "$work/data" -o "$work/tree"
check "Japanese: summary" test "$rc" -eq 1 -a "$(tail -1 "$work/err")" = "2 個のフォルダを変換しました (失敗: 1 個)"
check "Japanese: the failed folder's message" test "$(head -2 "$work/err")" = "メールファイルを開けません。
$work/data/box2/Broken/00002.bmf"
in_locale "$ja" --set-output-dir "$work/stored"
check "Japanese: output folder stored" test "$rc" -eq 0 -a "$out" = "出力先を $XDG_CONFIG_HOME/vellumtext/VellumText.ini に保存しました: $work/stored"

# Which variable decides: a three-line result message is English, a two-line one Japanese.
while read -r expected vars; do
    [ "$vars" = "-" ] && vars=""
    in_locale "$vars" "$work/Inbox" -o "$work/ja"
    lines=$(printf '%s\n' "$out" | wc -l)
    language=$([ "$lines" -eq 2 ] && echo ja || echo en)
    check "locale '$vars' speaks $expected" test "$rc" -eq 0 -a "$language" = "$expected"
done <<'CASES'
en -
ja LANG=ja_JP.UTF-8
ja LANG=ja
en LANG=en_US.UTF-8
en LC_ALL=C LANG=ja_JP.UTF-8
en LC_ALL=C LC_MESSAGES=ja_JP.UTF-8 LANG=ja_JP.UTF-8
ja LC_ALL=ja_JP.UTF-8 LC_MESSAGES=C LANG=C
ja LC_MESSAGES=ja_JP.UTF-8 LANG=C
en LC_MESSAGES=C LANG=ja_JP.UTF-8
ja LC_ALL= LANG=ja_JP.UTF-8
en LC_ALL= LC_MESSAGES=en_GB.UTF-8 LANG=ja_JP.UTF-8
CASES

finish
