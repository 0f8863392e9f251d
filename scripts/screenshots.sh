#!/usr/bin/env bash
# Regenerates docs/screenshots/: the report window at two screen sizes and its delete question,
# against a report measured by the simulated meter. Needs xvfb-run, xdotool and ImageMagick.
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

"$cli" report new "$work/Core B7 north trench.rpx" --family core --sensor 3 --protocol sample:60:100 \
  --depth 0.05,0.05,10 --drift off --author "Field team" \
  --note "Core B7, north trench: measured in the site hut after drying overnight" >/dev/null
"$sim" --ozzel 1 --dir "$work/ports" --measure-ms 20 --signal noise:0.0012:0.0004:7 >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q COM1 "$work/sim.log" && break; sleep 0.1; done
"$cli" run "$work/Core B7 north trench.rpx" --meter 0 --port-dir "$work/ports" --auto 'B7-#' --save >/dev/null
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""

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
fi
kill "$pid"; wait "$pid" 2>/dev/null || true
SHOOT
chmod +x "$work/shoot.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/shoot.sh" "$build/src/corvane" "$work/Core B7 north trench.rpx" "$out" report-window
xvfb-run -a -s "-screen 0 1920x1080x24" "$work/shoot.sh" "$build/src/corvane" "$work/Core B7 north trench.rpx" "$out" report-window-wide
"$root/scripts/screenshots-meters.sh" "$build" "$out"
echo "Screenshots in $out:"
ls "$out"
