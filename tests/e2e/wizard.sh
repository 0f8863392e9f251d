#!/usr/bin/env bash
# End-to-end: a new report made through the report wizard against the simulated meters, driven
# by keys (Ctrl+N, Alt+N, Alt+F): a drift check measured with F9 and stopped with Shift+F9 after
# three readings, saved with Ctrl+S and read back by corvane-cli; a cancelled wizard creates
# nothing. Checks read the trace and the saved file, never pixels.
#
# Usage: wizard.sh BUILD_DIR   (run under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

wizard_state() { # wizard_state KEY: a field of the wizard's trace
  trace "Report Wizard" "t['$1']"
}
wizard_is() { [ "$(wizard_state "$1")" = "$2" ]; }
wizard_not() { [ -f "$work/trace/layout-Report Wizard.json" ] && [ "$(wizard_state "$1")" != "$2" ]; }
window_matching() { xdotool search --onlyvisible --name "$1" | head -1; }
focus_named() { # focus_named REGEX: gives the first visible window whose title matches the focus
  wait_for window_matching "$1"
  xdotool windowfocus --sync "$(window_matching "$1")"
}

# Answers the run's dialogs with Enter (typing $3 into the first) until report $1 lists $2 records.
answer_until_records() { # answer_until_records TITLE COUNT NAME
  local name="$3"
  for _ in $(seq 900); do
    [ "$(trace "$1" "t['recordCount'] >= $2")" = True ] && return 0
    answer_focused "$name" && name=""
    sleep 0.1
  done
  fail "report $1 never listed $2 records"
}

# A loaded machine starts the sanitized program slowly.
timeout=900 start_app

# ---- A drift check on the first free simulated meter.
focus
xdotool key ctrl+n
focus_named '^Report Wizard$'
wait_for wizard_is page "Basic Settings"
xdotool key alt+n
wait_for wizard_is page "Report type selection"
wizard_is family "Drift Study" || fail "the type page does not open on the drift check"
xdotool key alt+n
wait_for wizard_is page "Hardware & text"
# The first search ends and the first free meter becomes the wizard's.
timeout=600 wait_for wizard_not meter "Not Set"
meter="$(wizard_state meter)"
xdotool key alt+n
wait_for wizard_is page "Correction Selection"
wizard_is finish False || fail "Finish is on before the correction page was left"
xdotool key alt+n
wait_for wizard_is finish True
xdotool key alt+f
wait_for test -f "$work/trace/layout-New Report 1.json"
wait_for trace_is "New Report 1" "[b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0]" \
  "Start Measurement"

# ---- F9 measures; Shift+F9 stops after three readings.
focus
xdotool key F9
answer_until_records "New Report 1" 3 Drift
focus
xdotool key shift+F9
wait_for trace_is "New Report 1" "t['run']['active']" False
focus
xdotool key ctrl+s
focus_named 'Save'
xdotool type --delay 5 "$work/drift.rpx"
xdotool key Return
wait_for test -s "$work/drift.rpx"
show="$("$cli" report show "$work/drift.rpx")"
grep -q "Drift Check" <<<"$show" || fail "the saved report is not a drift check: $show"
grep -qF "$meter" <<<"$show" || fail "the saved report does not name the meter '$meter': $show"
# Every record carries the drift test's name and its number.
names="$(awk 'f && NF {print $1} /^Sample ID/ {f=1}' <<<"$show")"
[ "$(wc -l <<<"$names")" -ge 2 ] || fail "the saved drift check holds too few records: $show"
grep -qvE '^Drift_[0-9]{4}$' <<<"$names" && fail "records without the drift test's name: $names"
[ "$(head -1 <<<"$names")" = Drift_0001 ] || fail "the first record is not Drift_0001: $names"

# ---- Cancel creates nothing and leaves the saved report as it was.
cp "$work/drift.rpx" "$work/before.rpx"
focus
xdotool key ctrl+n
focus_named '^Report Wizard$'
xdotool key Escape
wait_for grep -q '"answer": *"Cancel"' "$work/trace/dialogs.jsonl"
wait_for bash -c "! xdotool search --onlyvisible --name '^Report Wizard\$'"
[ ! -e "$work/trace/layout-New Report 2.json" ] || fail "a cancelled wizard made a report"
[ -z "$(window_named 'New Report 2')" ] || fail "a cancelled wizard opened a report window"
cmp -s "$work/drift.rpx" "$work/before.rpx" || fail "a cancelled wizard changed the saved report"
echo "wizard flow passed"
