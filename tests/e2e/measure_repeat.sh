#!/usr/bin/env bash
# End-to-end: a repeated sample. At the prompt after the first sample "Repeat last measurement"
# is ticked: the sample is measured again and the two readings become Core*01 and Core*02.
# "Next" then pauses the run with the "Repeated Measurements" window; merging the group from
# the table's popup leaves one record with the mean raw value, and the resumed run finishes.
#
# Usage: measure_repeat.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

"$cli" report new "$work/r.rpx" --family sample --sensor 2 --protocol blank,sample:3,blank >/dev/null
# Each reading another value, so that the merged mean differs from both readings.
start_app --signal list:0.001,0.002,0.003,0.004,0.005,0.006,0.007 "$work/r.rpx"
wait_for test -s "$work/trace/layout-r.json"
select_meter r 1
wait_for trace_is r "[b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0]" "Start Measurement"

records() { # records FILE: "name<TAB>repeatOf<TAB>raw<TAB>id" per record
  "$cli" report export "$1" --format json -o - | python3 -c '
import json, sys
for r in json.load(sys.stdin)["records"]:
    raw = r["rawValue"]
    print("%s\t%d\t%.6e\t%d" % (r["sampleId"], r["repeatOf"], raw["mantissa"] * 10.0 ** raw["exponent"],
                              r["measurementId"]))'
}

# Whether shown event $1 is the prompt of the second sample: the second "Next Measurement"
# prompt of the run (the blank's prompt and the first sample's come before it).
second_sample_prompt() {
  python3 -c '
import json, sys
e = json.loads(sys.argv[1])
prompts = [json.loads(line) for line in open(sys.argv[2]) if "\"dlg242\"" in line]
prompts = [p for p in prompts if p.get("event") == "dialogShown" and p.get("kind") == "dlg242"]
sys.exit(0 if len(prompts) >= 2 and prompts[1] == e and "ctl1191" not in e["disabled"] else 1)' \
    "$1" "$work/trace/events.jsonl"
}

# Prompts are answered one by one, each through its own window, until the one looked for is up:
# a prompt that opens while the flow decides is never answered unseen.
focus
xdotool key F9
name=Core
shown=""
for _ in $(seq 900); do
  if s="$(visible_shown | head -1)"; then
    if second_sample_prompt "$s"; then shown="$s"; break; fi
    answer_shown "$s" "$name" && name=""
  fi
  sleep 0.1
done
[ -n "$shown" ] || fail "the second sample's prompt did not come"
# "Repeat last measurement" ticked: OK reads "Repeat"; the first sample is measured again.
xdotool windowfocus --sync "$(shown_field "$shown" 'e["window"]')"
click_control "$shown" ctl1191
sleep 0.3
xdotool key Return
wait_for grep -q '"answer":"Repeat"' "$work/trace/dialogs.jsonl"
# The repeat is measured; Enter ("Next") at the following prompt pauses the run for resolving:
# prompts are answered until the "Repeated Measurements" window (dlg243) is up, and only they.
resolve=""
for _ in $(seq 900); do
  if s="$(visible_shown | head -1)"; then
    if [ "$(shown_field "$s" 'e["kind"]')" = dlg243 ]; then
      resolve="$(shown_field "$s" 'e["window"]')"
      break
    fi
    answer_shown "$s" || true
  fi
  sleep 0.1
done
[ -n "$resolve" ] || fail "the run did not pause with the Repeated Measurements window"
xdotool windowfocus --sync "$resolve"
xdotool key Return
timeout=300 wait_for trace_is r "t['run']['active']" False

# Paused: the cycle is not processed yet, so the group's readings still carry their temporary
# names; saved to be read back.
focus
xdotool key ctrl+s
wait_for trace_is r "t['modified']" False
before="$(records "$work/r.rpx")"
group="$(printf '%s\n' "$before" | awk -F'\t' '$1 ~ /^Temp~[0-9]+~Core\*0[12]$/')"
[ "$(printf '%s\n' "$group" | cut -f1 | sed 's/^Temp~[0-9]*~//')" = "$(printf 'Core*01\nCore*02')" ] \
  || fail "expected Core*01 and Core*02 before merging, got: $before"
mean="$(printf '%s\n' "$group" | awk -F'\t' '{s += $3} END {printf "%.4e", s / NR}')"

# Merge from the table's popup: right-click Core*01, the pointed group's "Merge (Average)".
read -r x y < <(row_point r "$(printf '%s\n' "$group" | head -1 | cut -f4)")
mark="$(event_mark)"
xdotool mousemove "$x" "$y" sleep 0.1 click 3
sleep 0.5 # the popup opens with nothing highlighted
menu_step_to "$mark" menuPointedGroup
xdotool key Right
menu_step_to "$mark" cmd32843
xdotool key Return
# Cycles remain: the notice on resuming.
timeout=100 wait_for window_named "RESUME MEASUREMENT"
xdotool windowfocus --sync "$(window_named "RESUME MEASUREMENT")"
xdotool key Return
focus
xdotool key ctrl+s
wait_for trace_is r "t['modified']" False
after="$(records "$work/r.rpx")"
merged="$(printf '%s\n' "$after" | awk -F'\t' '$1 ~ /Core\*0[12]$/')"
[ "$(printf '%s\n' "$merged" | wc -l)" = 1 ] || fail "one record expected after merging, got: $after"
[ "$(printf '%s\n' "$merged" | cut -f1,2 | sed 's/^Temp~[0-9]*~//')" = "$(printf 'Core*01\t-1')" ] \
  || fail "the first member stays, out of any group: $merged"
[ "$(printf '%s\n' "$merged" | awk -F'\t' '{printf "%.4e", $3}')" = "$mean" ] \
  || fail "merged raw value $(printf '%s\n' "$merged" | cut -f3), mean of the readings $mean"

# Start Measurement resumes the program, which then finishes.
focus
xdotool key F9
answer_run r
focus
xdotool key ctrl+s
wait_for trace_is r "t['modified']" False
final="$(records "$work/r.rpx")"
[ "$(printf '%s\n' "$final" | awk -F'\t' '$2 != -1' | wc -l)" = 0 ] || fail "no group remains: $final"
"$cli" report show "$work/r.rpx" | grep -q '^Measurements: *3$' \
  || fail "three samples expected at the end: $final"
# The processed cycle gives the merged record its final name.
[ "$(printf '%s\n' "$final" | awk -F'\t' '$1 == "Core*01" {printf "%.4e", $3}')" = "$mean" ] \
  || fail "the merged Core*01 with the mean $mean expected at the end: $final"
echo "measure repeat flow passed"
