#!/usr/bin/env bash
# Builds the release packages into dist/ and prints their sha256 (also kept in dist/SHA256SUMS):
#   vellumtext_<version>_amd64.deb   the command-line converter for Debian (CPack)
#   VellumText-<version>-win32.zip   the plug-in, vellumtext.exe, the Japanese guide and the licence
#                                    (the Windows build's install, packed by packaging/make_zip.py)
# Reproducible: SOURCE_DATE_EPOCH is the last commit's time (unless set), every build starts
# from scratch, no build path stays in the binaries, so two runs give the same bytes.
# Needs what `scripts/install-deps.sh` installs (mingw-w64, help2man, dpkg-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
root=$PWD

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
unset LANG LANGUAGE LC_MESSAGES
umask 022

rm -rf build-release build-release-win dist
mkdir dist

# ---- Linux: Debian's hardening flags, and the source folder named "." in the binary ----
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUM_BUILD_TESTS=OFF \
  -DCMAKE_STRIP="$root/packaging/strip-release" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS) -ffile-prefix-map=$root=." \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$root=." \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-release -j "$jobs" --target vellumtext
(cd build-release && cpack -G DEB -B "$root/dist" >/dev/null)

# ---- Windows: stripped, and no link time stamp in the PE headers ----
win_link="-s -Wl,--no-insert-timestamp"
cmake -S . -B build-release-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUM_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS="-ffile-prefix-map=$root=." -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=." \
  -DCMAKE_EXE_LINKER_FLAGS="$win_link" -DCMAKE_SHARED_LINKER_FLAGS="$win_link" >/dev/null
cmake --build build-release-win -j "$jobs" --target vellumtext VellumText
cmake --install build-release-win --prefix "$root/build-release-win/zip-tree" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release-win/CMakeCache.txt)
python3 packaging/make_zip.py build-release-win/zip-tree "VellumText-$version-win32" \
  "dist/VellumText-$version-win32.zip"

rm -rf dist/_CPack_Packages
cd dist
sha256sum ./*.deb ./*.zip >SHA256SUMS
echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
cat SHA256SUMS
