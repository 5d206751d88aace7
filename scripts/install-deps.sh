#!/usr/bin/env bash
# Installs what VellumText needs on a Debian 12 machine.
#   install-deps.sh --build   only what building and running vellumtext needs: compiler, CMake, Ninja
#   install-deps.sh           everything the builds, the tests and the release need (the Windows
#                             toolchain, Wine, GoogleTest, the packaging and package-test tools)
# Idempotent: safe to run again; needs root (or sudo).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

build_packages=(g++ cmake ninja-build)
packages=(
  "${build_packages[@]}"
  ca-certificates build-essential pkg-config git python3
  libgtest-dev googletest libbenchmark-dev
  clang llvm libclang-rt-14-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 locales procps
  # world_faults_test makes system calls fail (read errors, a full disk) and signals arrive at set calls.
  strace
  # encoding_compare_test builds its reference, encoding_rs, offline from Debian's crates.
  cargo librust-encoding-rs-dev
  help2man dpkg-dev lintian debootstrap man-db unzip
)
full=1
case "${1:-}" in
  --build) packages=("${build_packages[@]}"); full=0 ;;
  "") ;;
  *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac

have_all() {
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || return 1
  done
  [ "$full" -eq 0 ] || locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$'
}
if have_all; then exit 0; fi

if [ "$full" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
if [ "$full" -eq 0 ]; then exit 0; fi

# Wine reads the ANSI code page from the locale: ja_JP.UTF-8 gives code page 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$'; then
  if [ -f /etc/locale.gen ] && grep -q '^# *ja_JP.UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *ja_JP.UTF-8/ja_JP.UTF-8/' /etc/locale.gen
  else
    echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
