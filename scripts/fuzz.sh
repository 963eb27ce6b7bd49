#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz, replays
# each seed corpus and every committed crash input, then fuzzes every target
# for FUZZ_SECONDS (default 20) on a scratch copy of its corpus, all targets
# at once. Fails on any crash, leak, sanitizer report or failed check; the
# input that caused it is kept under build-fuzz/fuzz-work/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
scripts/deps.sh $BUILD_PACKAGES $FUZZ_PACKAGES
seconds="${FUZZ_SECONDS:-20}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DPAGETRACE_TESTS=OFF -DPAGETRACE_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_targets
ctest --test-dir build-fuzz/tests/fuzz --output-on-failure
work="$PWD/build-fuzz/fuzz-work"
rm -rf "$work"
pids=()
targets=()
for dir in tests/fuzz/corpus/*/; do
  t=$(basename "$dir")
  mkdir -p "$work/$t/corpus" "$work/$t/crashes"
  cp "$dir"* "$work/$t/corpus/"
  build-fuzz/tests/fuzz/"$t" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/$t/crashes/" \
    "$work/$t/corpus" >"$work/$t/log" 2>&1 &
  pids+=($!)
  targets+=("$t")
done
status=0
for i in "${!pids[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $t ok ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$work/$t/log" | cut -d' ' -f2) runs)"
  else
    echo "fuzz: $t FAILED; input in $work/$t/crashes/" >&2
    tail -n 60 "$work/$t/log" >&2
    status=1
  fi
done
exit $status
