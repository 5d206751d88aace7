#!/usr/bin/env bash
# The release packages as their users get them. The Debian package: lintian, its control fields
# and contents, then installed into a fresh Debian 12 (a minbase chroot with man-db) where the
# installed program converts the sample, shows its help and man page, and removes cleanly. The
# zip: its files, 32-bit Windows programs that import only system DLLs, Windows line ends.
# Needs root (chroot) and, on the first run, the Debian mirror apt uses: the base system is kept
# in CACHE_DIR (tests/bookworm_base.sh), and each run installs into a fresh copy of it.
# Usage: package_test.sh DIST_DIR SOURCE_DIR CACHE_DIR
set -u
dist=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
cache=$3
# shellcheck source=tests/checks.sh
. "$src/tests/checks.sh"
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C

version=$(sed -n 's/^project(VellumText VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
deb=$dist/vellumtext_${version}_amd64.deb
zip=$dist/VellumText-$version-win32.zip
check "the project's version is read" test -n "$version"
check "the Debian package is there" test -f "$deb"
check "the zip is there" test -f "$zip"
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT

# ---- the Debian package ----
lintian --fail-on error,warning --pedantic -I "$deb" >"$work/lintian" 2>&1
check "lintian: no error or warning" test $? -eq 0
check "lintian: no tag at all" test "$(grep -cE '^[EWIPX]: ' "$work/lintian")" -eq 0
sed -n '/^[EWIPX]: /p' "$work/lintian"

field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = vellumtext
check "package version is the project's" test "$(field Version)" = "$version"
check "architecture" test "$(field Architecture)" = amd64
for library in libc6 libstdc++6 libgcc-s1; do
    check "depends on $library with a version" grep -qE "(^|, )${library//+/\\+} \(>= [0-9.]+\)" <(field Depends)
done
check "description: a synopsis and lines of at most 80 columns" test \
    "$(field Description | awk 'length > 80' | wc -l)" -eq 0 -a -n "$(field Description | head -1)"
check "exactly these files" test "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort | tr '\n' ' ')" = \
    "./usr/bin/vellumtext ./usr/share/bash-completion/completions/vellumtext ./usr/share/doc/vellumtext/changelog.gz ./usr/share/doc/vellumtext/copyright ./usr/share/man/man1/vellumtext.1.gz "
check "owned by root" test "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"' | wc -l)" -eq 0

# ---- a fresh Debian 12 ----
base=$(bash "$src/tests/bookworm_base.sh" "$cache")
check "a fresh Debian 12 with man-db" test -n "$base" || { finish; exit 1; }

root=$work/root
cp -a "$base" "$root"
in_root() {  # in_root COMMAND: runs the shell command in the fresh system, as a new user's shell would
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb MAN_DISABLE_SECCOMP=1 "$@"
}
cp "$deb" "$root/tmp/"
cp -r "$src/examples/Inbox" "$root/tmp/Inbox"
mkdir -p "$root/tmp/out"
check "not installed before" test ! -e "$root/usr/bin/vellumtext"
in_root DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "/tmp/${deb##*/}" >"$work/apt.log" 2>&1
check "apt-get installs the package" test $? -eq 0 || cat "$work/apt.log"
check "installed" test "$(in_root dpkg-query -W -f '${Status} ${Version}' vellumtext)" = "install ok installed $version"

in_root vellumtext /tmp/Inbox -o /tmp/out >"$work/out" 2>&1
check "the installed program converts the sample" test $? -eq 0 -a "$(cat "$work/out")" = "出力しました。
/tmp/out/Inbox.REN
The document has been written."
check "the sample's document is the expected one" cmp "$root/tmp/out/Inbox.REN" "$src/tests/data/Inbox.REN"
check "vellumtext --help" test "$(in_root vellumtext --help | head -1)" = "Usage: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER"
check "vellumtext --help in Japanese" test "$(in_root LANG=ja_JP.UTF-8 vellumtext --help | head -1)" = \
    "使い方: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER"
check "vellumtext --version" test "$(in_root vellumtext --version)" = "vellumtext $version"
check "man finds the page" test "$(in_root man -w vellumtext)" = "/usr/share/man/man1/vellumtext.1.gz"
in_root COLUMNS=80 man vellumtext >"$work/man" 2>"$work/man.err"
check "man vellumtext shows it" grep -q "vellumtext - convert a mail folder into one tagged UTF-8 text document" "$work/man"
check "man vellumtext: the options" grep -q -- "--set-output-dir DIR" "$work/man"
check "man vellumtext: nothing on standard error" test ! -s "$work/man.err" || cat "$work/man.err"
check "the bash completion loads" test "$(in_root bash -c '. /usr/share/bash-completion/completions/vellumtext &&
    complete -p vellumtext')" = "complete -o filenames -F _vellumtext vellumtext"
check "the copyright file names MIT" grep -q "^License: MIT$" "$root/usr/share/doc/vellumtext/copyright"

in_root dpkg -L vellumtext | while read -r path; do [ -f "$root$path" ] && echo "$path"; done >"$work/files"
in_root dpkg --purge vellumtext >/dev/null 2>&1
check "removes cleanly" test $? -eq 0 -a "$(while read -r path; do [ -e "$root$path" ] && echo "$path"; done <"$work/files")" = ""
check "the removal took every file" test "$(wc -l <"$work/files")" -eq 5

# ---- the zip for plug-in users ----
top=VellumText-$version-win32
check "zip: the plug-in, the program, the guide, the licence and the notices" test \
    "$(unzip -Z1 "$zip" | tr '\n' ' ')" = \
    "$top/ $top/LICENSE.txt $top/README.ja.md $top/THIRD-PARTY-NOTICES.txt $top/VellumText.dll $top/docs/ $top/docs/setup-dialog.png $top/vellumtext.exe "
unzip -q "$zip" -d "$work/zip"
z=$work/zip/$top
# A PE file: "MZ", the PE header's offset at 0x3C, there "PE\0\0", the machine (0x14C: i386), and the
# link time stamp, left out for a reproducible build.
pe() {  # pe FILE: "<machine> <time stamp>" in hex
    local offset
    offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    [ "$(head -c2 "$1")" = "MZ" ] && [ "$(od -An -c -j"$offset" -N2 "$1" | tr -d ' ')" = "PE" ] &&
        echo "$(od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' ') $(od -An -tx4 -j$((offset + 8)) -N4 "$1" | tr -d ' ')"
}
for program in VellumText.dll vellumtext.exe; do
    check "zip: $program is a 32-bit Windows program without a time stamp" test "$(pe "$z/$program")" = "014c 00000000"
    imports=$(i686-w64-mingw32-objdump -p "$z/$program" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
    check "zip: $program imports only system DLLs ($imports)" test -z "$(printf '%s\n' $imports |
        grep -vxE 'kernel32.dll|user32.dll|shell32.dll|shlwapi.dll|ole32.dll|msvcrt.dll|comdlg32.dll|gdi32.dll|advapi32.dll')"
    # The program's own memcpy, memmove and memchr, not the C runtime's (slow under Wine).
    check "zip: $program copies and searches bytes with its own functions" test -z \
        "$(i686-w64-mingw32-objdump -p "$z/$program" | grep -wE 'memcpy|memmove|memchr')"
done
for text in LICENSE.txt README.ja.md THIRD-PARTY-NOTICES.txt; do
    check "zip: $text has Windows line ends only" test "$(grep -c $'\r$' "$z/$text")" -eq "$(wc -l <"$z/$text")"
done
check "zip: the licence is LICENSE's" cmp "$src/LICENSE" <(tr -d '\r' <"$z/LICENSE.txt")
check "zip: the guide is README.ja.md" cmp "$src/README.ja.md" <(tr -d '\r' <"$z/README.ja.md")
check "zip: the guide's screenshot" cmp "$src/docs/setup-dialog.png" "$z/docs/setup-dialog.png"

finish
