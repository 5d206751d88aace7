#!/usr/bin/env bash
# The bash completion as bash calls it on TAB: options, folders only where a folder goes, thread
# counts, and the same options as the program's help names.
# Usage: completion_test.sh COMPLETION_FILE VELLUMTEXT
set -u
completion=$1
exe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"
# shellcheck source=packaging/vellumtext.bash-completion
. "$completion"

complete_line() {  # complete_line WORDS...: the completions of the last word, sorted, one line
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _vellumtext
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' '
}

check "registered for vellumtext" test "$(complete -p vellumtext)" = "complete -o filenames -F _vellumtext vellumtext"

mkdir -p "$work/box/In box" "$work/box/Sent" "$work/box/Sent items"
touch "$work/box/Folder.idx" "$work/box/Sample.bmf"
cd "$work/box" || exit 1

check "long options by prefix" test "$(complete_line vellumtext --o)" = "--output-dir "
check "--set" test "$(complete_line vellumtext --set)" = "--set-mode --set-output-dir "
check "--d" test "$(complete_line vellumtext --d)" = "--decode "
check "the modes after --set-mode" test "$(complete_line vellumtext --set-mode "")" = "decoded exact "
check "--re" test "$(complete_line vellumtext -q --re)" = "--recursive "
check "a folder for FOLDER, no files" test "$(complete_line vellumtext "")" = "In box Sent Sent items "
check "folders by prefix" test "$(complete_line vellumtext -q Se)" = "Sent Sent items "
check "a folder after -o" test "$(complete_line vellumtext -o "")" = "In box Sent Sent items "
check "a folder after --set-output-dir" test "$(complete_line vellumtext --set-output-dir I)" = "In box "
check "a folder after --output-dir=" test "$(complete_line vellumtext --output-dir = S)" = "Sent Sent items "
check "right after --output-dir=" test "$(complete_line vellumtext --output-dir =)" = "In box Sent Sent items "
check "thread counts after -j" test "$(complete_line vellumtext -j "")" = "1 2 3 4 5 6 7 8 "
check "nothing after --help" test -z "$(complete_line vellumtext --help "")"

# The options offered are the options the help names, both ways.
offered=$(complete_line vellumtext - | tr ' ' '\n' | sed '/^$/d' | sort)
named=$(LANG=C "$exe" --help | grep -oE -- '(^|[ ,[])--?[a-z][a-z-]*' | sed 's/^[ ,[]//' | sort -u)
check "the help's options are offered, and no others" test "$offered" = "$named"

finish
