#!/bin/bash
# Whether two builds of the program draw the same window, pixel for pixel:
# each takes its own --screenshot of every look (plain and the twelve
# themes) in every render mode, showing the example data (which stops the
# live samples, so no sample can land between two pictures): idle, with
# the entry focused and the pointer over the graph, and with a button held
# down. The counter files are fixed ones bound over /proc in a mount
# namespace. The PNGs are decoded with netpbm's pngtopnm and compared whole.
#
#   bash bench/same_pixels.sh OLD_BINARY NEW_BINARY
#
# Prints one line per picture and the count of those that differ; exits 1
# when any does. Needs root (or user namespaces), Xvfb, xdotool, netpbm.
set -u
old=${1:?usage: same_pixels.sh OLD_BINARY NEW_BINARY}
new=${2:?usage: same_pixels.sh OLD_BINARY NEW_BINARY}
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; [ -n "${SAME_PIXELS_KEEP:-}" ] || rm -rf "$work"' EXIT

printf 'nr_free_pages 1\npswpin 100\npswpout 200\n' > "$work/vmstat"
printf 'MemTotal:        8000000 kB\nSwapTotal:       2097152 kB\n' > "$work/meminfo"
cat > "$work/with-fixtures.sh" <<'EOF'
#!/bin/sh
if [ "$(id -u)" = 0 ]; then ns=-m; else ns=-rm; fi
exec unshare $ns sh -c 'mount --bind "$1" /proc/vmstat &&
  mount --bind "$2" /proc/meminfo && shift 2 && exec "$@"' sh "$@"
EOF

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
read -r -t 10 number <&3 || { echo "same_pixels: no Xvfb" >&2; exit 2; }
export DISPLAY=":$number"

# Window points: "Show example data", the entry, the graph, Refresh.
act() {
  local state=$1 window
  window=$(xdotool search --sync --onlyvisible --name '^pagetrace' | head -n 1)
  xdotool mousemove --window "$window" 440 562 click 1 \
    mousemove --window "$window" 950 660
  case $state in
    idle) ;;
    hover) xdotool mousemove --window "$window" 100 562 click 1 \
             mousemove --window "$window" 400 180 ;;
    button) xdotool mousemove --window "$window" 200 562 mousedown 1 ;;
  esac
}

shot() {  # binary theme mode state png
  local bin=$1 theme=$2 mode=$3 state=$4 out=$5 args=()
  [ "$theme" = plain ] || args+=(--theme "$theme")
  sh "$work/with-fixtures.sh" "$work/vmstat" "$work/meminfo" "$bin" \
    "${args[@]}" --render-mode "$mode" --screenshot "$out" >/dev/null 2>&1 &
  local pid=$!
  act "$state"
  wait "$pid"
  xdotool mouseup 1 mousemove 1270 1010 2>/dev/null
  pngtopnm "$out" 2>/dev/null
}

themes=${SAME_PIXELS_THEMES:-"plain $(sed -n 's/^  \([a-z-]*\) .*/\1/p' <("$new" --theme 2>/dev/null))"}
differ=0
for theme in $themes; do
  for mode in immediate dirty retained; do
    for state in idle hover button; do
      shot "$old" "$theme" "$mode" "$state" "$work/old.png" > "$work/old.pnm"
      shot "$new" "$theme" "$mode" "$state" "$work/new.png" > "$work/new.pnm"
      if [ -s "$work/old.pnm" ] && cmp -s "$work/old.pnm" "$work/new.pnm"; then
        echo "same    $theme $mode $state"
      else
        echo "DIFFER  $theme $mode $state"
        [ -z "${SAME_PIXELS_KEEP:-}" ] || cp "$work/old.pnm" "$work/new.pnm" "$SAME_PIXELS_KEEP/"
        differ=$((differ + 1))
      fi
    done
  done
done
echo "pictures that differ: $differ"
[ "$differ" = 0 ]
