#!/usr/bin/env bash
# Builds vellumtext and converts the bundled sample folder into out/Inbox.REN.
# Installs only what building it needs first (Debian 12: compiler, CMake, Ninja); no tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --build
cmake -S . -B build -G Ninja -DVELLUM_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)" --target vellumtext
mkdir -p out
build/vellumtext examples/Inbox -o out
