#!/usr/bin/env bash
# End-to-end: closing a report window with Ctrl+F4 while its meter takes a reading aborts the
# run and releases the meter, so another report can select the same meter and start a run with
# it at once. The first blank is read for 10 s, so the close lands inside that reading.
#
# Usage: measure_close.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

for r in a b; do
  "$cli" report new "$work/$r.rpx" --family sample --sensor 2 --meter-family pryne --protocol blank:1:10000,sample:3,blank >/dev/null
done
start_app "$work/a.rpx"
wait_for test -s "$work/trace/layout-a.json"
select_meter a 'Via USB'
wait_for trace_is a "[b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0]" "Start Measurement"
focus
xdotool key F9
answer_prompt "BLANK MEASUREMENT:" Core

# The meter now reads the blank; the close comes from the keyboard, answered "No" if it asks
# to save.
focus
xdotool key ctrl+F4
for _ in $(seq 100); do
  question="$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | grep -vx "$window" | head -1 || true)"
  if [ -n "$question" ]; then
    xdotool windowfocus --sync "$question" key n
    sleep 0.3
  fi
  [ "$(xdotool getwindowname "$window")" = Corvane ] && break
  sleep 0.1
done
[ "$(xdotool getwindowname "$window")" = Corvane ] || fail "Ctrl+F4 did not close the measuring report"
[ "$(dialog_lines messageBox)" = "$(printf 'Corvane\tSave changes to a.rpx?')" ] \
  || fail "closing said: $(dialog_lines messageBox)"

# Another report picks the same meter, no longer in use, and starts a run with it.
"$app" "$work/b.rpx" >"$work/handover.log" 2>&1 || fail "handing b.rpx over failed"
wait_for bash -c "xdotool getwindowname $window | grep -q '^Corvane - \[b\.rpx'"
select_meter b 'Via USB'
python3 - "$work/trace/layout-Hardware Settings.json" <<'PY' || fail "the meter is still in use after the close"
import json, sys
lines = json.load(open(sys.argv[1]))["lines"]
sys.exit(1 if any(line.endswith(" (In use)") for line in lines) else 0)
PY
wait_for trace_is b "[b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0]" "Start Measurement"
focus
xdotool key F9
answer_prompt "BLANK MEASUREMENT:" Core
wait_for trace_is b "t['run']['active'] and t['run']['meterIndex'] == $(( $(meter_line 'Via USB') - 1 ))" True
[ "$(dialog_lines messageBox | wc -l)" = 1 ] || fail "the second report's run said: $(dialog_lines messageBox)"

# Its blank reading (10 s) must end in the next step's prompt, not in a message: the closed
# report's reading gives the meter up. A message box is traced only once answered, so an open
# "HARDWARE ERROR" is looked for by its window. The reply time-out of a 10 s reading is 32 s:
# a minute covers every answer the program can give.
next_step_or_error() {
  [ -n "$(window_named 'HARDWARE ERROR')" ] && return 0
  [ "$(start_label b)" != "Zeroing..." ] && return 0
  # Any other dialog: the prompt of the step after the blank.
  xdotool search --onlyvisible --name '.' 2>/dev/null | {
    while read -r w; do
      case "$(xdotool getwindowname "$w" 2>/dev/null || true)" in Corvane*|"") ;; *) exit 0 ;; esac
    done
    exit 1
  }
}
timeout=600 wait_for next_step_or_error
[ -z "$(window_named 'HARDWARE ERROR')" ] || fail "the second report's reading was refused by a HARDWARE ERROR message"
# A reply time-out or a refused request would have ended the run.
trace_is b "t['run']['active']" True || fail "the second report's run ended at its first reading"
[ "$(dialog_lines messageBox | wc -l)" = 1 ] || fail "the second report's reading said: $(dialog_lines messageBox)"
echo "measure close flow passed"
