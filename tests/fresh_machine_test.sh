#!/usr/bin/env bash
# The README's first command on a fresh Debian 12 system: scripts/run-sample.sh, run as root in a
# copy of the minbase system (tests/bookworm_base.sh), must install only what building needs
# (no Wine, no mingw-w64, no test tools) and convert the sample to its expected document.
# Needs root and the Debian mirror apt uses (it installs the compiler, CMake and Ninja there).
# Usage: fresh_machine_test.sh SOURCE_DIR CACHE_DIR
set -u
src=$(cd "$1" && pwd)
cache=$2
# shellcheck source=tests/checks.sh
. "$src/tests/checks.sh"
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT

base=$(bash "$src/tests/bookworm_base.sh" "$cache")
check "a fresh Debian 12" test -n "$base" || { finish; exit 1; }
root=$work/root
cp -a "$base" "$root"
# The project's files as a clone has them, and nothing a build left.
mkdir -p "$root/root/vellumtext"
(cd "$src" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - --) |
    tar -xf - -C "$root/root/vellumtext"
before=$(chroot "$root" dpkg-query -W -f '${Package}\n' | sort)

chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    bash -c 'cd /root/vellumtext && scripts/run-sample.sh' >"$work/log" 2>&1
check "scripts/run-sample.sh succeeds" test $? -eq 0 || tail -30 "$work/log"
check "the sample converts to its expected document" cmp "$root/root/vellumtext/out/Inbox.REN" "$src/tests/data/Inbox.REN"
check "it says so" grep -qx "出力しました。" "$work/log"

added=$(comm -13 <(echo "$before") <(chroot "$root" dpkg-query -W -f '${Package}\n' | sort))
echo "installed $(echo "$added" | wc -l) packages"
check "no Wine, mingw-w64, GoogleTest, clang or packaging tools" test -z "$(echo "$added" |
    grep -E 'wine|mingw|gtest|googletest|benchmark|clang|llvm|help2man|lintian|debootstrap')"
check "the build has no tests" test ! -e "$root/root/vellumtext/build/tests"

finish
