#!/usr/bin/env bash
# Regenerates docs/screenshots/: the report window (a core survey's 2D graph) at two screen sizes,
# its delete question, a surface survey's grid map, the statistics and measurement info dialogs
# and the first printed page, against reports measured by the simulated meter. Needs xvfb-run,
# xdotool, ImageMagick and poppler-utils.
# Screenshots are for people to look at, never a pass criterion.
#
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default build/asan)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/asan}"
out="$root/docs/screenshots"
mkdir -p "$out"
cli="$build/src/corvane-cli"
sim="$build/src/corvane-sim"
work="$(mktemp -d)"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

# Readings from the simulated meter: measure REPORT SIGNAL NAME-PATTERN.
measure() {
  rm -rf "$work/ports"
  "$sim" --ozzel 1 --dir "$work/ports" --measure-ms 20 --signal "$2" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do grep -q COM1 "$work/sim.log" && break; sleep 0.1; done
  "$cli" run "$1" --meter 0 --port-dir "$work/ports" --auto "$3" --save >/dev/null
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
}

"$cli" report new "$work/Core B7 north trench.rpx" --family core --sensor 3 --protocol sample:60:100 \
  --depth 0.05,0.05,10 --drift off --author "Field team" \
  --note "Core B7, north trench: measured in the site hut after drying overnight" >/dev/null
measure "$work/Core B7 north trench.rpx" noise:0.0012:0.0004:7 'B7-#'

# A surface survey for the grid map: 5 x 4 readings, lowest Blue, highest Red.
"$cli" report new "$work/Field G3 grid.rpx" --family surface --sensor 4 --protocol sample:20:100 \
  --grid 0,0,2,2,5,4 --grid-colours Blue,Red --drift off --author "Field team" \
  --note "Field G3: loop sensor on a 2-m grid" >/dev/null
measure "$work/Field G3 grid.rpx" noise:0.0012:0.0004:11 'G3-#'

cat >"$work/shoot.sh" <<'SHOOT'
#!/usr/bin/env bash
# Inside the virtual X server: open the report, take the window, then the delete question.
set -euo pipefail
app="$1" report="$2" out="$3" name="$4"
export HOME="$(dirname "$report")/home-$name" XDG_CONFIG_HOME="$(dirname "$report")/config-$name"
export CORVANE_TRACE_DIR="$(dirname "$report")/trace-$name"
"$app" "$report" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do ls "$CORVANE_TRACE_DIR"/layout-*.json >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
import -window root "$out/$name.png"
if [ "$name" = report-window ]; then
  window="$(xdotool search --onlyvisible --name '^Corvane' | head -1)"
  read -r x y < <(python3 -c 'import json,glob,sys; t=json.load(open(glob.glob(sys.argv[1]+"/layout-*.json")[0])); r=t["rows"][3]["screen"]; print(r["x"]+40, r["y"]+10)' "$CORVANE_TRACE_DIR")
  xdotool mousemove --sync "$x" "$y" click 1
  xdotool windowfocus --sync "$window" key Delete
  for _ in $(seq 100); do xdotool search --onlyvisible --name '^DELETE SELECTED:$' >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 0.5
  import -window root "$out/delete-question.png"
  box="$(xdotool search --onlyvisible --name '^DELETE SELECTED:$' | head -1)"
  xdotool windowfocus --sync "$box" key Escape
  # The statistics of the whole report, then the details of one reading.
  shoot_dialog() { # shoot_dialog CAPTION FILE
    for _ in $(seq 100); do xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 0.5
    import -window root "$out/$2.png"
    xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "^$1\$" | head -1)" key Escape
    sleep 0.3
  }
  xdotool windowfocus --sync "$window" key --delay 150 alt+r f
  shoot_dialog "Full Report Statistics" statistics
  xdotool mousemove --sync "$x" "$y" click 3
  sleep 0.5
  xdotool key m
  shoot_dialog "Measurement Info" measurement-info
fi
kill "$pid"; wait "$pid" 2>/dev/null || true
SHOOT
chmod +x "$work/shoot.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/shoot.sh" "$build/src/corvane" "$work/Core B7 north trench.rpx" "$out" report-window
xvfb-run -a -s "-screen 0 1920x1080x24" "$work/shoot.sh" "$build/src/corvane" "$work/Core B7 north trench.rpx" "$out" report-window-wide
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/shoot.sh" "$build/src/corvane" "$work/Field G3 grid.rpx" "$out" grid-map
# The first printed page, as corvane --print-pdf makes it.
"$build/src/corvane" --print-pdf "$work/Core B7 north trench.rpx" -o "$work/print.pdf" 2>/dev/null
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/print.pdf" "$out/print-page-1"
# The report wizard's pages and the settings dialogs.
"$root/scripts/screenshots-setup.sh" "$build" "$out"
"$root/scripts/screenshots-meters.sh" "$build" "$out"
"$root/scripts/screenshots-measure.sh" "$build" "$out"
echo "Screenshots in $out:"
ls "$out"
