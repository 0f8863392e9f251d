#!/usr/bin/env bash
# End-to-end: the graphs of the desktop program under X (run this under xvfb-run -a). A core
# survey of 50 readings shows its 2D graph; a click on a plotted point points at its row; a
# rubber band zooms and a double click resets; Copy Graph puts the graph box on the clipboard
# once. A 3 x 2 surface survey made with --grid-colours Blue,Red shows its middle value in
# (255, 0, 255). Checks read the layout trace and the clipboard; pixels only where the trace
# says what they must be.
#
# Usage: graph.sh BUILD_DIR
set -euo pipefail
build="$1"
cli="$build/src/corvane-cli"
sim="$build/src/corvane-sim"
app="$build/src/corvane"

work="$(mktemp -d)"
sim_pid=""
app_pid=""
clip_pid=""
cleanup() {
  local status=$?
  for pid in $app_pid $sim_pid $clip_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
source "$(dirname "$0")/lib.sh"

# Readings from the simulated meter: `measure REPORT SIGNAL`.
measure() {
  "$sim" --ozzel 1 --dir "$work/ports" --measure-ms 20 --signal "$2" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  wait_for grep -q COM1 "$work/sim.log"
  "$cli" run "$1" --meter 0 --port-dir "$work/ports" --auto 'G#' --save >/dev/null
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
  rm -rf "$work/ports"
}

# Screen position of a page point: `screen TITLE X Y`.
screen() { trace "$1" "'%d %d' % (t['pageOrigin']['x'] + $2, t['pageOrigin']['y'] + $3)"; }
# The colour of one screen pixel as RRGGBB.
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -1; }

start_app() { # start_app FILE TITLE
  rm -f "$work/trace/layout-$2.json"
  "$app" "$1" >"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for test -s "$work/trace/layout-$2.json"
  wait_for xdotool search --onlyvisible --name '^Corvane'
  window="$(xdotool search --onlyvisible --name '^Corvane' | head -1)"
  sleep 0.5
}
stop_app() { kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""; }

# ---- A core survey of 50 readings and its 2D graph.
"$cli" report new "$work/core.rpx" --family core --sensor 3 --protocol sample:50:100 \
  --depth 0.5,0.5,100 --drift off >/dev/null
measure "$work/core.rpx" noise:0.0012:0.0004:7
start_app "$work/core.rpx" core
trace_is core "g['kind']" 1 || fail "graph kind $(trace core "g['kind']")"
trace_is core "g['area']['w'] > 100 and g['area']['h'] > 100" True || fail "graph box $(trace core "g['area']")"
trace_is core "len(g['points'])" 50 || fail "$(trace core "len(g['points'])") points plotted"
trace_is core "'Table Index' in g['texts'] and 'Meas. in SI' in g['texts']" True || fail "axis titles $(trace core "g['texts']")"
read -r px py <<<"$(trace core "'%d %d' % (g['points'][10]['x'], g['points'][10]['y'])")"
read -r sx sy <<<"$(screen core "$px" "$py")"
[ "$(pixel "$sx" "$sy")" = "FF0000" ] || fail "the plotted point at $sx,$sy is $(pixel "$sx" "$sy"), not the plot colour"

# ---- A click on a plotted point points at its row.
read -r px py <<<"$(trace core "'%d %d' % (g['points'][20]['x'], g['points'][20]['y'])")"
read -r sx sy <<<"$(screen core "$px" "$py")"
xdotool mousemove --sync "$sx" "$sy" click 1
wait_for trace_is core "t['pointedRow']" 20
sleep 0.6

# ---- A rubber band zooms, a double click resets.
read -r wx wy ww wh <<<"$(trace core "'%d %d %d %d' % (g['window']['x'], g['window']['y'], g['window']['w'], g['window']['h'])")"
read -r ax ay <<<"$(screen core $((wx + 40)) $((wy + 20)))"
read -r bx by <<<"$(screen core $((wx + 40 + ww / 4)) $((wy + 20 + wh / 2)))"
xdotool mousemove --sync "$ax" "$ay" mousedown 3
xdotool mousemove --sync $((ax + 20)) $((ay + 20))
xdotool mousemove --sync "$bx" "$by" mouseup 3
wait_for trace_is core "t['zoom']['x'] > 3.9 and t['zoom']['y'] > 1.9" True
trace_is core "t['zoom']['panX'] > 0 and g['bitmap']['w'] > $ww" True || fail "zoom $(trace core "t['zoom']")"
sleep 0.6
read -r cx cy <<<"$(screen core $((wx + ww / 2)) $((wy + wh / 2)))"
xdotool mousemove --sync "$cx" "$cy" click --repeat 2 --delay 60 1
wait_for trace_is core "t['zoom'] == {'x': 1, 'y': 1, 'panX': 0, 'panY': 0}" True
sleep 0.6

# ---- Copy Graph from the graph's menu (a right click), once.
copy_graph() {
  xdotool mousemove --sync "$cx" "$cy" click 3
  sleep 0.5
  xdotool key c
  sleep 0.5
}
copy_graph
wait_for bash -c "xclip -o -selection clipboard -t TARGETS | grep -q image/png"
xclip -o -selection clipboard -t image/png >"$work/graph.png"
size="$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$work/graph.png")"
[ "$size" = "$(trace core "'%dx%d' % (g['area']['w'], g['area']['h'])")" ] || fail "copied image $size"
# The clipboard took the kept copy: after clearing it, a second Copy Graph leaves it empty.
xclip -quiet -selection clipboard -i /dev/null >/dev/null 2>&1 &
clip_pid=$!
sleep 0.3
copy_graph
if xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q image/png; then
  fail "a second Copy Graph without a new drawing filled the clipboard"
fi
[ -z "$(xclip -o -selection clipboard 2>/dev/null)" ] || fail "the cleared clipboard holds text"
kill "$clip_pid"; wait "$clip_pid" 2>/dev/null || true; clip_pid=""
stop_app

# ---- A 3 x 2 surface survey, lowest Blue and highest Red.
"$cli" report new "$work/grid.rpx" --family surface --sensor 4 --protocol sample:6:100 \
  --grid 0,0,1,1,3,2 --grid-colours Blue,Red --drift off >/dev/null
measure "$work/grid.rpx" list:0.001,0.002,0.003,0.0015,0.0025,0.003
# The row whose value is halfway between the lowest and the highest (rows are in id order).
middle="$("$cli" report export "$work/grid.rpx" --format json | python3 -c '
import json, sys
records = json.load(sys.stdin)["records"]
value = lambda r: r["value"]["mantissa"] * 10 ** r["value"]["exponent"]
low, high = min(map(value, records)), max(map(value, records))
print([r["measurementId"] for r in records if abs(value(r) - (low + high) / 2) < 1e-12][0])')" \
  || fail "no value halfway between the extremes"
start_app "$work/grid.rpx" grid
trace_is grid "g['kind']" 2 || fail "graph kind $(trace grid "g['kind']")"
trace_is grid "len(g['cells'])" 6 || fail "$(trace grid "len(g['cells'])") cells"
trace_is grid "[c['rgb'] for c in g['cells'] if c['id'] == $middle][0]" "[255, 0, 255]" \
  || fail "middle cell $(trace grid "[c for c in g['cells'] if c['id'] == $middle]")"
read -r mx my <<<"$(trace grid "'%d %d' % next((c['rect']['x'] + c['rect']['w'] // 2, c['rect']['y'] + c['rect']['h'] // 2) for c in g['cells'] if c['id'] == $middle)")"
read -r sx sy <<<"$(screen grid "$mx" "$my")"
[ "$(pixel "$sx" "$sy")" = "FF00FF" ] || fail "the middle cell shows $(pixel "$sx" "$sy")"
stop_app
echo "graph flow passed"
