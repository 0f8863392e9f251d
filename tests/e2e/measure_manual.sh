#!/usr/bin/env bash
# End-to-end: a report entered by hand. F9 ("Enter Measurement") opens the manual-entry form; a
# typed sample name and value become a record, which the saved file holds.
#
# Usage: measure_manual.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

"$cli" report new "$work/m.rpx" --family sample --sensor 2 --meter-family none >/dev/null
start_app "$work/m.rpx"
wait_for test -s "$work/trace/layout-m.json"
[ "$(start_label m)" = "Enter Measurement" ] || fail "a hand-entered report starts with $(start_label m)"
key_until_window F9 "Manual Entry"
xdotool windowfocus --sync "$(window_named "Manual Entry")"
# The form opens with the sample name focused; the value box lies past the date's and time's
# three sections each and the three position boxes.
xdotool type --delay 20 Hand1
for _ in $(seq 10); do xdotool key Tab; done
xdotool key ctrl+a
xdotool type --delay 20 0.00234
xdotool key Return
wait_for trace_is m "t['recordCount']" 1
xdotool key Escape
wait_for bash -c "! xdotool search --onlyvisible --name '^Manual Entry\$'"
focus
xdotool key ctrl+s
wait_for trace_is m "t['modified']" False

table="$("$cli" report show "$work/m.rpx" | awk 'f && NF {print $1 " " $2} /^Sample ID/ {f=1}')"
[ "$table" = "Hand1 2.3400e-3" ] || fail "the saved report holds: $table"
[ "$(dialog_lines messageBox)" = "" ] || fail "the entry said: $(dialog_lines messageBox)"
echo "measure manual flow passed"
