#!/usr/bin/env bash
# `cmake --install` as a packager runs it: what lands where, the installed program on the sample
# folder, the man page written from --help, the copyright file and changelog, and the same bytes
# from two installs of one release date.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$1
src=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C

install_into() {  # install_into DESTDIR: the install of the build tree below DESTDIR/usr
    SOURCE_DATE_EPOCH=86400 DESTDIR=$1 cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1
}

install_into "$work/a"
check "install succeeds" test $? -eq 0
root=$work/a/usr
check "exactly the program, man page, completion and Debian documentation" test \
    "$(cd "$work/a" && find . -type f | sort | tr '\n' ' ')" = \
    "./usr/bin/vellumtext ./usr/share/bash-completion/completions/vellumtext ./usr/share/doc/vellumtext/changelog.gz ./usr/share/doc/vellumtext/copyright ./usr/share/man/man1/vellumtext.1.gz "
check "the program is executable, the rest is not" test -x "$root/bin/vellumtext" -a \
    "$(find "$work/a" -type f -perm /111 | wc -l)" -eq 1

mkdir -p "$work/o"
"$root/bin/vellumtext" "$src/examples/Inbox" -o "$work/o" -q
check "the installed program converts the sample" cmp -s "$work/o/Inbox.REN" "$src/tests/data/Inbox.REN"
check "the installed program's version" test "$("$root/bin/vellumtext" --version)" = "vellumtext $version"

# ---- the man page ----
page=$root/share/man/man1/vellumtext.1.gz
check "man page: gzip without a name or time stamp" test "$(od -An -tx1 -j3 -N5 "$page" | tr -d ' ')" = "0000000000"
zcat "$page" >"$work/page.1"
check "man page: title, version and the release date" grep -qx '.TH VELLUMTEXT "1" "January 1970" "vellumtext '"$version"'" "User Commands"' "$work/page.1"
man -l "$work/page.1" 2>/dev/null | col -b >"$work/page.txt"
check "man page: name line" grep -q "vellumtext - convert a mail folder into one tagged UTF-8 text document" "$work/page.txt"
check "man page: four synopsis lines" test "$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' "$work/page.txt" | grep -c '^ *vellumtext ')" -eq 4
for section in OPTIONS ENVIRONMENT; do
    check "man page: $section section" grep -qx "$section" "$work/page.txt"
done
# Every long option of the help is in the page: the page is the help's, not a copy kept apart.
for option in $("$root/bin/vellumtext" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    check "man page: $option" grep -q -- "$option" "$work/page.txt"
done
check "man page: English whatever the locale" test "$(grep -c $'[\x80-\xff]' "$work/page.1")" -eq 0
check "man page: no build path in it" test "$(grep -c -e "$build" -e "$src" "$work/page.1")" -eq 0

# ---- Debian documentation ----
copyright=$root/share/doc/vellumtext/copyright
check "copyright: machine-readable format" test "$(head -1 "$copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
check "copyright: the files are under MIT" test "$(grep -c '^License: MIT$' "$copyright")" -ge 2
# The stand-alone MIT paragraph (the last "License: MIT" line, up to the next empty line) is
# LICENSE's permission text, each line indented, empty ones " .".
tac "$copyright" | sed '/^License: MIT$/q' | tac | tail -n +2 | sed '/^$/,$d' | sed 's/^ //; s/^\.$//' >"$work/license"
check "copyright: the licence text is LICENSE's" diff <(sed '1,/^Copyright/d' "$src/LICENSE" | sed '/./,$!d') "$work/license"
check "copyright: LICENSE's copyright line" test "$(grep -m1 '^Copyright: ' "$copyright")" = \
    "Copyright: $(sed -n 's/^Copyright (c) //p' "$src/LICENSE")"
for table in codepage/cp932_tables.inc decode/encoding_tables.inc mime/html_entities.inc; do
    check "copyright: the generated table $table is named" grep -q "^Files: $table$" "$copyright"
done
check "copyright: the BSD licence of the WHATWG data is given in full" \
    grep -q "^ 3. Neither the name of the copyright holder" "$copyright"
check "changelog: this version" test "$(zcat "$root/share/doc/vellumtext/changelog.gz" | head -1)" = \
    "vellumtext ($version) unstable; urgency=medium"
zcat "$root/share/doc/vellumtext/changelog.gz" >"$work/changelog"
check "changelog: a valid Debian changelog of this version" test \
    "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version"
check "changelog: dated by SOURCE_DATE_EPOCH" test \
    "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" = "Fri, 02 Jan 1970 00:00:00 +0000"

# ---- two installs of one release date give the same bytes ----
install_into "$work/b"
check "second install succeeds" test $? -eq 0
check "two installs, the same bytes" diff -r "$work/a" "$work/b"

finish
