#!/usr/bin/env bash
# Usage: scripts/screenshot_docs.sh [THEME]
# Remakes docs/pagetrace.png, the README's picture of the window: pagetrace
# runs on a private Xvfb with a theme (github-light unless given), a click
# on "Show example data" fills it with the fixed example sequence, the
# pointer rests on the graph to show its readout, and the program's own
# --screenshot takes the picture after its two-second settle. Its encoder
# stores the pixels uncompressed by design; optipng recompresses the file
# losslessly (same pixels) so the repository does not carry 2 MB for it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
scripts/deps.sh $BUILD_PACKAGES $DOCS_PACKAGES
theme="${1:-github-light}"
cmake -S . -B build-run -G Ninja -DPAGETRACE_TESTS=OFF >/dev/null
cmake --build build-run --target pagetrace >/dev/null
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&3
read -r num <&3
trap 'kill $xvfb_pid 2>/dev/null' EXIT
export DISPLAY=":$num"
shot="$PWD/build-run/docs-shot.png"
rm -f "$shot"
build-run/pagetrace --theme "$theme" --quiet --screenshot "$shot" >/dev/null &
app=$!
win=$(xdotool search --sync --name '^pagetrace - quadrille$' | head -n 1)
sleep 0.3
# "Show example data" is the third button (350..530 x 545..579); then the
# pointer rests over the seventh example sample in the graph.
xdotool mousemove --window "$win" 440 562 click 1
xdotool mousemove --window "$win" 560 150
wait "$app"
mkdir -p docs
rm -f docs/pagetrace.png
optipng -quiet -o2 -out docs/pagetrace.png "$shot"
echo "screenshot_docs: wrote docs/pagetrace.png (theme $theme)"
