#!/usr/bin/env bash
# Builds pagetrace with its tests and runs the whole suite (each GUI test
# starts its own private Xvfb; no display is needed).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
scripts/deps.sh $BUILD_PACKAGES $TEST_PACKAGES
cmake -S . -B build -G Ninja -DPAGETRACE_TESTS=ON >/dev/null
cmake --build build
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
