#!/usr/bin/env bash
# End-to-end: a new report made through the report wizard against the simulated meters, driven
# by keys (Ctrl+N, Alt+N, Alt+F), saved with Ctrl+S and read back by corvane-cli; a cancelled
# wizard creates nothing. Checks read the trace and the saved file, never pixels.
#
# Usage: wizard.sh BUILD_DIR   (run under xvfb-run -a)
set -euo pipefail
build="$1"
cli="$build/src/corvane-cli"
app="$build/src/corvane"

work="$(mktemp -d)"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" CORVANE_TRACE_DIR="$work/trace"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && cat "$work/app.log" >&2; exit 1; }

# Waits up to 30 s for a command to succeed.
wait_for() {
  for _ in $(seq 300); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $*"
}

wizard_state() { # wizard_state KEY: a field of the wizard's trace
  python3 - "$work/trace/layout-Report Wizard.json" "$1" <<'PY'
import json, sys
print(json.load(open(sys.argv[1]))[sys.argv[2]])
PY
}
wizard_is() { [ "$(wizard_state "$1")" = "$2" ]; }
wizard_not() { [ -f "$work/trace/layout-Report Wizard.json" ] && [ "$(wizard_state "$1")" != "$2" ]; }
window_named() { xdotool search --onlyvisible --name "$1" | head -1; }
focus() { wait_for window_named "$1"; xdotool windowfocus --sync "$(window_named "$1")"; }

"$app" --simulate >"$work/app.log" 2>&1 &
app_pid=$!
focus '^Corvane'

# ---- A drift check on the first free simulated meter.
xdotool key ctrl+n
focus '^Report Wizard$'
wait_for wizard_is page "Basic Settings"
xdotool key alt+n
wait_for wizard_is page "Report type selection"
wizard_is family "Drift Study" || fail "the type page does not open on the drift check"
xdotool key alt+n
wait_for wizard_is page "Hardware & text"
# The first search ends and the first free meter becomes the wizard's.
wait_for wizard_not meter "Not Set"
meter="$(wizard_state meter)"
xdotool key alt+n
wait_for wizard_is page "Correction Selection"
wizard_is finish False || fail "Finish is on before the correction page was left"
xdotool key alt+n
wait_for wizard_is finish True
xdotool key alt+f
wait_for test -f "$work/trace/layout-New Report 1.json"
focus '^Corvane'
xdotool key ctrl+s
focus 'Save'
xdotool type --delay 5 "$work/drift.rpx"
xdotool key Return
wait_for test -s "$work/drift.rpx"
show="$("$cli" report show "$work/drift.rpx")"
grep -q "Drift Check" <<<"$show" || fail "the saved report is not a drift check: $show"
grep -qF "$meter" <<<"$show" || fail "the saved report does not name the meter '$meter': $show"

# ---- Cancel creates nothing and leaves the saved report as it was.
cp "$work/drift.rpx" "$work/before.rpx"
focus '^Corvane'
xdotool key ctrl+n
focus '^Report Wizard$'
xdotool key Escape
wait_for grep -q '"answer": *"Cancel"' "$work/trace/dialogs.jsonl"
sleep 0.5
[ ! -e "$work/trace/layout-New Report 2.json" ] || fail "a cancelled wizard made a report"
cmp -s "$work/drift.rpx" "$work/before.rpx" || fail "a cancelled wizard changed the saved report"
echo "wizard flow passed"
