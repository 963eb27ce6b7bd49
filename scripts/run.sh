#!/usr/bin/env bash
# Builds pagetrace and runs it with the given options. On $DISPLAY when there
# is one; otherwise on a private Xvfb, writing a screenshot to
# pagetrace-screenshot.png (or the --screenshot you pass).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
scripts/deps.sh $BUILD_PACKAGES $RUN_PACKAGES
cmake -S . -B build-run -G Ninja -DPAGETRACE_TESTS=OFF >/dev/null
cmake --build build-run --target pagetrace >/dev/null
if [ -n "${DISPLAY:-}" ]; then
  exec build-run/pagetrace "$@"
fi
shot=pagetrace-screenshot.png
for a in "$@"; do case "$a" in --screenshot*) shot="";; esac; done
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&3
read -r num <&3
trap 'kill $xvfb_pid 2>/dev/null' EXIT
status=0
if [ -n "$shot" ]; then
  DISPLAY=":$num" build-run/pagetrace --screenshot "$shot" "$@" || status=$?
else
  DISPLAY=":$num" build-run/pagetrace "$@" || status=$?
fi
exit $status
