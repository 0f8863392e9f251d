#!/usr/bin/env bash
# End-to-end: the meter stops answering in the middle of a run (the simulated meter falls silent
# after its third answer, the first being its identification). The window shows the same
# messages as corvane-cli run against corvane-sim with the same fault, and keeps the cycle's
# readings as the command-line run does.
#
# Usage: measure_silent.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

"$cli" report new "$work/s.rpx" --family sample --sensor 2 --protocol blank,sample:3,blank >/dev/null
cp "$work/s.rpx" "$work/cli.rpx"

# ---- The reference: the command-line run against the stand-alone simulator.
"$sim" --ozzel 1 --fault mute:3 --dir "$work/ports" >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for grep -q COM1 "$work/sim.log"
"$cli" run "$work/cli.rpx" --meter 0 --port-dir "$work/ports" --auto Core --save >"$work/cli.log" || true
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
grep -q '^message	HARDWARE ERROR	' "$work/cli.log" || fail "the command-line run saw no fault: $(cat "$work/cli.log")"

# ---- The same in the window, on simulated meters with the same fault.
start_app --fault mute:3 "$work/s.rpx"
wait_for test -s "$work/trace/layout-s.json"
select_meter s 'COM:1$'
wait_for trace_is s "[b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0]" "Start Measurement"
focus
xdotool key F9
answer_run s Core
focus
xdotool key ctrl+s
wait_for trace_is s "t['modified']" False

cli_messages="$(awk -F'\t' '$1 == "message" {print $2 "\t" $3}' "$work/cli.log")"
[ "$(dialog_lines messageBox)" = "$cli_messages" ] \
  || fail "messages differ: window [$(dialog_lines messageBox)] CLI [$cli_messages]"
names() { "$cli" report show "$1" | awk 'f && NF {print $1} /^Sample ID/ {f=1}'; }
cli_records="$(awk -F'\t' '$1 == "record" {print $3}' "$work/cli.log")"
[ "$(names "$work/s.rpx")" = "$cli_records" ] \
  || fail "records differ: window [$(names "$work/s.rpx")] CLI [$cli_records]"
echo "measure silent meter flow passed"
