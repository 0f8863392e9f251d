#!/usr/bin/env bash
# End-to-end: a sample report measured in the desktop program on its simulated meters: Meter
# Selection, F9, "Core" at the first prompt, the prompts answered, Ctrl+S. The saved samples,
# the messages shown and the record names equal those of corvane-cli run against corvane-sim
# for an identical report.
#
# Usage: measure_run.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

"$cli" report new "$work/s.rpx" --family sample --sensor 2 --protocol blank,sample:3,blank >/dev/null
cp "$work/s.rpx" "$work/cli.rpx"

# ---- The reference: the command-line run against the stand-alone simulator.
"$sim" --ozzel 1 --dir "$work/ports" >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for grep -q COM1 "$work/sim.log"
"$cli" run "$work/cli.rpx" --meter 0 --port-dir "$work/ports" --auto Core --save >"$work/cli.log" \
  || fail "the command-line run failed: $(cat "$work/cli.log")"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""

# ---- The same in the window.
start_app "$work/s.rpx"
wait_for test -s "$work/trace/layout-s.json"
[ "$(start_label s)" = "Select Meter" ] || fail "a report read from a file starts with $(start_label s)"
select_meter s 1
wait_for trace_is s "[b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0]" "Start Measurement"
focus
xdotool key F9
answer_run s Core
focus
xdotool key ctrl+s
wait_for trace_is s "t['modified']" False

names() { "$cli" report show "$1" | awk 'f && NF {print $1} /^Sample ID/ {f=1}'; }
[ "$(names "$work/s.rpx")" = "$(printf 'Core\nCore_0001\nCore_0002')" ] \
  || fail "the window saved: $(names "$work/s.rpx")"
cli_records="$(awk -F'\t' '$1 == "record" {print $3}' "$work/cli.log")"
[ "$(names "$work/s.rpx")" = "$cli_records" ] || fail "record names differ from the CLI's: $cli_records"
cli_messages="$(awk -F'\t' '$1 == "message" {print $2 "\t" $3}' "$work/cli.log")"
[ "$(dialog_lines messageBox)" = "$cli_messages" ] \
  || fail "messages differ: window [$(dialog_lines messageBox)] CLI [$cli_messages]"
# The samples are drift-corrected values of the simulated meter.
"$cli" report show "$work/s.rpx" | grep -q '^Measurements: *3$' || fail "three samples expected"
echo "measure run flow passed"
