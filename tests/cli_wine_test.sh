#!/usr/bin/env bash
# The Windows vellumtext.exe as a user runs it, under Wine with the Japanese locale (code page
# 932): the sample folder's document, exit statuses, messages and what is left on disk; then with
# an English user interface language on the same code page.
# Usage: cli_wine_test.sh VELLUMTEXT_EXE SOURCE_DIR
set -u
exe=$1
src=$2
work=$(mktemp -d /tmp/vellum-cli-wine.XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"

run() {  # run ARGS...: sets rc, out, err (line ends as on Linux)
    "$src/scripts/wine-run" "$exe" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    out=$(tr -d '\r' <"$work/out")
    err=$(tr -d '\r' <"$work/err")
}

w=Z:${work//\//\\}  # the work folder as Wine shows it

cp -r "$src/examples/Inbox" "$work/Inbox"
sums_before=$(cd "$work/Inbox" && sha256sum * | sort)
mkdir -p "$work/o"

run "$w\\Inbox" -o "$w\\o"
check "sample converts" test "$rc" -eq 0
check "success message" test "$out" = "出力しました。
$w\\o\\Inbox.REN"
check "document matches the expected one" cmp -s "$work/o/Inbox.REN" "$src/tests/data/Inbox.REN"
check "nothing else in the output folder" test "$(ls -A "$work/o")" = "Inbox.REN"
check "input files unchanged" test "$(cd "$work/Inbox" && sha256sum * | sort)" = "$sums_before"

rm "$work/o/Inbox.REN"
run "$w\\Inbox\\" --output-dir="$w\\o\\" -q
check "trailing separators name the same document, quietly" test "$rc" -eq 0 -a -z "$out" -a -f "$work/o/Inbox.REN"

# ソ is 0x83 0x5C: its trail byte is no separator, and the document's name loses that byte,
# which leaves 0x83 0x83 0x74 0x83 0x67, on disk ャtト.
cp -r "$work/Inbox" "$work/ソフト"
run "$w\\ソフト\\" -o "$w\\o"
check "a name with ソ converts" test "$rc" -eq 0 -a "$out" = "出力しました。
$w\\o\\ャtト.REN"
check "a name with ソ: the same document" cmp -s "$work/o/ャtト.REN" "$src/tests/data/Inbox.REN"

mkdir -p "$work/Empty"
echo "old" >"$work/o/Empty.REN"
run "$w\\Empty" -o "$w\\o"
check "missing index: exit 1, message and path" test "$rc" -eq 1 -a "$err" = "インデックスファイルを開けません。
$w\\Empty\\Folder.idx"
check "missing index: old document kept" test "$(cat "$work/o/Empty.REN")" = "old"

cp -r "$work/Inbox" "$work/Broken"
rm "$work/Broken/00002.bmf"
run "$w\\Broken" -o "$w\\o"
check "missing message file: exit 1 and its path" test "$rc" -eq 1 -a "$err" = "メールファイルを開けません。
$w\\Broken\\00002.bmf"
check "missing message file: nothing written" test "$(ls -A "$work/o" | sort | tr '\n' ' ')" = "Empty.REN Inbox.REN ャtト.REN "

run "$w\\Inbox" -o "$w\\nowhere"
check "missing output folder" test "$rc" -eq 1 -a "$err" = "出力フォルダが存在しません。
$w\\nowhere"

run "$w\\Inbox" -o "$w\\o\\Inbox.REN"
check "output folder is a file" test "$rc" -eq 1 -a "$err" = "出力ファイルを書き込めません。
$w\\o\\Inbox.REN\\Inbox.REN"

mkdir -p "$work/data/box1" "$work/data/box2" "$work/tree"
cp -r "$work/Inbox" "$work/data/box1/Inbox"
cp -r "$work/Inbox" "$work/data/box2/Inbox"
cp -r "$work/Broken" "$work/data/box2/Broken"
run --recursive "$w\\data" -o "$w\\tree"
check "recursive: exit 1 when a folder failed" test "$rc" -eq 1
for box in box1 box2; do
    check "recursive: $box's document as expected" cmp -s "$work/tree/$box/Inbox/Inbox.REN" "$src/tests/data/Inbox.REN"
done
check "recursive: the failure is reported and the others go on" test ! -e "$work/tree/box2/Broken/Broken.REN" -a \
    "$(printf '%s\n' "$err" | head -2)" = "メールファイルを開けません。
$w\\data\\box2\\Broken\\00002.bmf"
check "recursive: summary" test "$(printf '%s\n' "$err" | tail -1)" = "2 個のフォルダを変換しました (失敗: 1 個)"

for bad in "" "--bogus" "-o"; do
    # shellcheck disable=SC2086
    run $bad
    check "usage error for '$bad'" test "$rc" -eq 2 -a -n "$err"
done
run -j 0 x
check "usage error in Japanese" test "$(printf '%s\n' "$err" | head -1)" = "vellumtext: オプション -j のスレッド数は 1 から 64 までで指定してください"
run --help
check "help in Japanese" test "$rc" -eq 0 -a "$(printf '%s\n' "$out" | head -1)" = "使い方: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER"

# Windows asks the user interface language, which Wine takes from LC_MESSAGES: English there,
# while LANG keeps the ANSI code page at 932. (Wine also takes the user's locale, and with it the
# thread code page the run converts through, from LC_MESSAGES; so the document itself is only
# compared in the Japanese runs above.)
run_en() {
    env -u LC_ALL LANG=ja_JP.UTF-8 LC_MESSAGES=C WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        wine "$exe" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    out=$(tr -d '\r' <"$work/out")
    err=$(tr -d '\r' <"$work/err")
}
mkdir -p "$work/en"
run_en "$w\\ソフト" -o "$w\\en"
check "English: the Japanese line, the path, the English line" test "$rc" -eq 0 -a "$out" = "出力しました。
$w\\en\\ャtト.REN
The document has been written."
run_en "$w\\Broken" -o "$w\\en"
check "English: a failure" test "$rc" -eq 1 -a "$err" = "メールファイルを開けません。
$w\\Broken\\00002.bmf
Cannot open a mail file."
run_en -j 0 x
check "English: usage error" test "$rc" -eq 2 -a "$(printf '%s\n' "$err" | head -3)" = "vellumtext: option -j needs a number of threads from 1 to 64

Usage: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER"
run_en --recursive "$w\\data" -o "$w\\tree"
check "English: summary" test "$rc" -eq 1 -a "$(printf '%s\n' "$err" | tail -1)" = "2 folder(s) converted, 1 failed"

finish
