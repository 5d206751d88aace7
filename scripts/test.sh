#!/usr/bin/env bash
# Builds and tests everything: the Linux build (build/), the 32-bit Windows build (build-win/,
# tests under Wine in a Japanese locale), the release packages and the README's first command on a
# fresh Debian 12. Installs what is missing first (Debian 12).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

bash scripts/install-deps.sh

# Tests on by name: scripts/run-sample.sh configures the same build folder without them.
cmake -S . -B build -G Ninja -DVELLUM_WERROR=ON -DVELLUM_BUILD_TESTS=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# The Linux vellumtext of build/ lets the Windows tests compare documents across the platforms.
cmake -S . -B build-win -G Ninja -DVELLUM_WERROR=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DVELLUM_LINUX_VELLUMTEXT="$PWD/build/vellumtext"
cmake --build build-win -j "$jobs"
bash scripts/wine-prefix.sh
# One Wine program at a time: parallel first starts of one prefix race each other.
(cd build-win && ctest --output-on-failure -j 1)

# The release: two runs from scratch must give the same bytes. Then the packages as users get them:
# the .deb installed into a fresh Debian 12 chroot (kept in build/package-test, so that only the
# first run fetches it), the zip's contents; and the README's first command on a fresh Debian 12.
bash scripts/release.sh
cp dist/SHA256SUMS build/release-first.sha256
bash scripts/release.sh
diff build/release-first.sha256 dist/SHA256SUMS || { echo "FAILED: two release runs differ"; exit 1; }
bash tests/package_test.sh dist . build/package-test
bash tests/fresh_machine_test.sh . build/package-test

# Hostile input: the whole Linux suite once more under AddressSanitizer and UBSan, then every
# fuzz target for a bounded time (SECONDS_PER_TARGET, 20 s each by default). Any finding fails.
bash scripts/sanitize.sh
bash scripts/fuzz.sh
