#!/usr/bin/env bash
# Builds pagetrace and its tests with AddressSanitizer + UndefinedBehavior-
# Sanitizer (no recovery) in build-asan and runs the whole suite. Every
# sanitizer report fails the run, also one from a pagetrace child process
# whose test passed anyway (a leak at exit does not change what a test sees):
# reports go to files under build-asan/sanitizer-reports, checked at the end.
# clang by default: gcc's UBSan runtime ignores log_path and writes only to
# the child's stderr, where a passing test never shows it. SANITIZE_CXX=g++
# still works, but then UBSan reports of child processes count only through
# their exit status.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
cxx="${SANITIZE_CXX:-clang++}"
packages="$BUILD_PACKAGES $TEST_PACKAGES"
case "$cxx" in *clang*) packages="$packages $SANITIZE_PACKAGES";; esac
scripts/deps.sh $packages
# A build dir made with the other compiler is started afresh.
if [ -f build-asan/CMakeCache.txt ] &&
   ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$(command -v "$cxx")" build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DPAGETRACE_TESTS=ON -DPAGETRACE_SANITIZE=ON >/dev/null
cmake --build build-asan
reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# libX11 is built without frame pointers: the fast unwinder stops at its
# frames, and a leak's stack would never show which of our calls made it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
status=0
rm -rf build-asan/test-results
(cd build-asan && GTEST_OUTPUT="xml:$PWD/test-results/" \
  ctest --output-on-failure -j "$(nproc)" "$@") || status=$?
bash scripts/skipped.sh build-asan/test-results
count=0
while IFS= read -r f; do
  echo "==== $f" >&2
  cat "$f" >&2
  count=$((count + 1))
done < <(find "$reports" -type f | sort)
if [ "$count" -gt 0 ]; then
  echo "sanitize: $count sanitizer report(s)" >&2
  status=1
fi
exit $status
