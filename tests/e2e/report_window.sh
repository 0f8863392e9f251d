#!/usr/bin/env bash
# End-to-end: a report made by corvane-sim and corvane-cli run is opened in the desktop program
# under X (run this under xvfb-run -a), sorted by clicks on the "Depth (z)" title, rows deleted
# with the keyboard and saved with Ctrl+S, and a comment typed into a cell in place.
# Checks read the layout trace and the saved files, never pixels.
#
# Usage: report_window.sh BUILD_DIR [LOCALE]   (scripts/deps.sh generates the locales)
set -euo pipefail
build="$1"
want_locale="${2:-}"
cli="$build/src/corvane-cli"
sim="$build/src/corvane-sim"
app="$build/src/corvane"

if [ -n "$want_locale" ] && ! locale -a 2>/dev/null | grep -qi "^${want_locale%%.*}\.utf-\?8$"; then
  echo "FAIL: locale $want_locale is not installed (scripts/deps.sh generates it)" >&2
  exit 1
fi

work="$(mktemp -d)"
sim_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/lib.sh"

# ---- A report of 50 readings, measured by the simulated meter.
"$cli" report new "$work/r.rpx" --family core --sensor 3 --protocol sample:50:100 \
  --depth 0.5,0.5,100 --drift off --author "E2E" --note "Made by the end-to-end flow" >/dev/null
"$sim" --ozzel 1 --dir "$work/ports" --measure-ms 20 >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for grep -q COM1 "$work/sim.log"
"$cli" run "$work/r.rpx" --meter 0 --port-dir "$work/ports" --auto 'S#' --save >/dev/null
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
cp "$work/r.rpx" "$work/fresh.rpx"

records() { "$cli" report show "$1" | sed -n 's/^Measurements: *//p'; }
[ "$(records "$work/r.rpx")" = 50 ] || fail "the made report has $(records "$work/r.rpx") records"

start_app() { # start_app FILE TITLE
  rm -f "$work/trace/layout-$2.json"
  if [ -n "$want_locale" ]; then
    LC_ALL="$want_locale" "$app" "$1" >"$work/app.log" 2>&1 &
  else
    "$app" "$1" >"$work/app.log" 2>&1 &
  fi
  app_pid=$!
  wait_for test -s "$work/trace/layout-$2.json"
  wait_for xdotool search --onlyvisible --name '^Corvane'
  window="$(xdotool search --onlyvisible --name '^Corvane' | head -1)"
}
stop_app() {
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
focus() { xdotool windowfocus --sync "$window"; }
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }
# Centre of a rectangle of the trace, in screen coordinates.
centre() { trace "$1" "'%d %d' % ($2['x'] + $2['w'] // 2, $2['y'] + $2['h'] // 2)"; }
# Answers the next message box with that caption by pressing Enter (its first button: OK).
answer_box() {
  wait_for xdotool search --onlyvisible --name "^$1\$"
  box="$(xdotool search --onlyvisible --name "^$1\$" | head -1)"
  xdotool windowfocus --sync "$box" key Return
  wait_for bash -c "! xdotool search --onlyvisible --name '^$1\$'"
}
last_dialog() { python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).read().splitlines()[-1])[sys.argv[2]])' "$work/trace/dialogs.jsonl" "$1"; }

# ---- Open, banner band, sort cycle.
start_app "$work/r.rpx" r
trace_is r "t['recordCount']" 50 || fail "the window lists $(trace r "t['recordCount']") records"
banner="$(trace r "t['banner']['w']")"
expected="$(trace r "next((b for lim, b in [(1680,1920),(1440,1680),(1280,1440),(1024,1280),(924,1024),(760,800)] if t['page']['w'] > lim), 0)")"
[ "$banner" = "$expected" ] || fail "banner $banner for a page $(trace r "t['page']['w']") px wide"

depth="$(trace r "[c for c in t['columns'] if c['title'] == 'Depth (z)'][0]['screen']")"
read -r dx dy <<<"$(centre r "$depth")"
for step in "4 False" "4 True" "0 False"; do
  click_at "$dx" "$dy"
  wait_for trace_is r "'%d %s' % (t['sortColumn'], t['descending'])" "$step"
  sleep 0.6 # the next click must not make a double click
done

# ---- Delete the first row with the Delete key, then every row selected with Home.
read -r rx ry <<<"$(centre r "t['rows'][0]['screen']")"
click_at "$rx" "$ry"
wait_for trace_is r "t['pointedRow']" 0
focus
xdotool key Delete
answer_box "DELETE SELECTED:"
[ "$(last_dialog text)" = "Are you sure you want to delete the highlighted measurement?" ] || fail "delete question"
wait_for trace_is r "t['recordCount']" 49
focus
xdotool key ctrl+s
wait_for trace_is r "t['modified']" False
[ "$(records "$work/r.rpx")" = 49 ] || fail "after one delete the file holds $(records "$work/r.rpx")"

focus
xdotool key Home
wait_for trace_is r "all(row['selected'] for row in t['rows'])" True
focus
xdotool key Delete
answer_box "DELETE SELECTED:"
[ "$(last_dialog text)" = "Are you sure you want to delete all selected measurements?" ] || fail "delete-selected question"
wait_for trace_is r "t['recordCount']" 0
focus
xdotool key ctrl+s
wait_for trace_is r "t['modified']" False
[ "$(records "$work/r.rpx")" = 0 ] || fail "after deleting all the file holds $(records "$work/r.rpx")"
stop_app

# ---- A comment typed in place on a fresh copy.
start_app "$work/fresh.rpx" fresh
if [ -n "$want_locale" ]; then
  # Positions take the user's decimal mark; values keep '.'.
  trace_is fresh "t['rows'][2]['cells'][1]" "1,5" || fail "depth shows $(trace fresh "t['rows'][2]['cells'][1]")"
  trace_is fresh "t['rows'][2]['cells'][2]" "1.2300e-3" || fail "value shows $(trace fresh "t['rows'][2]['cells'][2]")"
else
  trace_is fresh "t['rows'][2]['cells'][1]" "1.5" || fail "depth shows $(trace fresh "t['rows'][2]['cells'][1]")"
fi
comment_slot="$(trace fresh "[i for i, c in enumerate(t['columns']) if c['title'] == 'Comment'][0]")"
read -r cx cy <<<"$(trace fresh "'%d %d' % (t['columns'][$comment_slot]['screen']['x'] + t['columns'][$comment_slot]['screen']['w'] // 2, t['rows'][0]['screen']['y'] + 10)")"
xdotool mousemove --sync "$cx" "$cy" click --repeat 2 --delay 60 1
wait_for trace_is fresh "t['editing']" True
focus
xdotool type --delay 20 "dark clay"
xdotool key Return
wait_for trace_is fresh "t['rows'][0]['cells'][$comment_slot]" "dark clay"
focus
xdotool key ctrl+s
wait_for trace_is fresh "t['modified']" False
"$cli" report show "$work/fresh.rpx" | grep -q "dark clay" || fail "the comment is not in the saved file"
stop_app
echo "report window flow passed${want_locale:+ under $want_locale}"
