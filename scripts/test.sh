#!/usr/bin/env bash
# Builds pagetrace with its tests and runs the whole suite (each GUI test
# starts its own private Xvfb; no display is needed), then lists the tests
# that skipped and why.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
scripts/deps.sh $BUILD_PACKAGES $TEST_PACKAGES
cmake -S . -B build -G Ninja -DPAGETRACE_TESTS=ON >/dev/null
cmake --build build
cd build
# Each test binary writes its GoogleTest report there, for the list of skips.
rm -rf test-results
status=0
GTEST_OUTPUT="xml:$PWD/test-results/" ctest --output-on-failure -j "$(nproc)" "$@" ||
  status=$?
bash ../scripts/skipped.sh test-results
exit $status
