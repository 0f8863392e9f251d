#!/usr/bin/env bash
# Screenshots of measuring: Meter Selection, the prompts (with "Repeat last measurement"
# ticked), the report window while its meter reads, the repeated-measurements window and the
# manual-entry form, against the program's own simulated meters.
# Screenshots are for people to look at, never a pass criterion.
#
# Usage: scripts/screenshots-measure.sh BUILD_DIR OUT_DIR   (run by scripts/screenshots.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(cd "$2" && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
source "$root/tests/e2e/measure_common.sh" "$1"
shot() { sleep 0.5; import -window root "$out/$1.png"; }

"$cli" report new "$work/Core B7 repeats.rpx" --family sample --sensor 2 --meter-family pryne \
  --protocol blank:1:6000,sample:3,blank --author "Field team" >/dev/null
"$cli" report new "$work/Hand entries.rpx" --family sample --sensor 2 --meter-family none >/dev/null
start_app "$work/Core B7 repeats.rpx"
wait_for test -s "$work/trace/layout-Core B7 repeats.json"

key_until_window F9 "Hardware Settings"
timeout=600 wait_for meter_line 'Via USB'
shot measure-meter-selection
xdotool windowfocus --sync "$(window_named "Hardware Settings")" key Escape
wait_for bash -c "! xdotool search --onlyvisible --name '^Hardware Settings\$'"
select_meter "Core B7 repeats" 'Via USB'

focus
xdotool key F9
wait_for window_named "BLANK MEASUREMENT:"
shot measure-prompt-first
answer_prompt "BLANK MEASUREMENT:" B7
sleep 2
shot measure-report-window
# The first sample, then its repeat.
answer_prompt "Next Measurement"
wait_for window_named "Next Measurement"
xdotool windowfocus --sync "$(window_named "Next Measurement")" key shift+Tab space
shot measure-prompt-repeat
xdotool key Return
for _ in $(seq 60); do
  window_named "Repeated Measurements" >/dev/null && break
  if [ -n "$(window_named "Next Measurement")" ]; then
    xdotool windowfocus --sync "$(window_named "Next Measurement")" key Return
  fi
  sleep 0.5
done
wait_for window_named "Repeated Measurements"
shot measure-repeated-measurements
xdotool windowfocus --sync "$(window_named "Repeated Measurements")" key Return

"$app" "$work/Hand entries.rpx" >/dev/null 2>&1
wait_for bash -c "xdotool getwindowname $window | grep -q 'Hand entries'"
key_until_window F9 "Manual Entry"
xdotool windowfocus --sync "$(window_named "Manual Entry")"
xdotool type --delay 20 "Hand 1"
shot measure-manual-entry
echo "measuring screenshots written"
