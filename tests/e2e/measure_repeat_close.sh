#!/usr/bin/env bash
# End-to-end: a report paused for its repeated measurements is closed (Ctrl+F4, "Yes" to save).
# The paused cycle is corrected before the save, so the file holds the final names and values:
# the records equal those of corvane-cli run for the same readings and answers, which corrects
# a pause that is never resumed when the run ends.
#
# Usage: measure_repeat_close.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

signal=list:0.001,0.002,0.003,0.004,0.005,0.006,0.007
"$cli" report new "$work/r.rpx" --family sample --sensor 2 --protocol blank,sample:3,blank >/dev/null
cp "$work/r.rpx" "$work/cli.rpx"

records() { # records FILE: "name<TAB>repeatOf<TAB>raw<TAB>value" per record
  "$cli" report export "$1" --format json -o - | python3 -c '
import json, sys
def number(v):
    return "%.6e" % (v["mantissa"] * 10.0 ** v["exponent"]) if isinstance(v, dict) else str(v)
for r in json.load(sys.stdin)["records"]:
    print("%s\t%d\t%s\t%s" % (r["sampleId"], r["repeatOf"], number(r["rawValue"]), number(r.get("value"))))'
}

# ---- The reference: the command-line run, paused at the repeat and never resumed.
"$sim" --ozzel 1 --dir "$work/ports" --signal "$signal" >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for grep -q COM1 "$work/sim.log"
cat >"$work/answers" <<'ANSWERS'
prompt next Core
prompt next
prompt repeat
prompt next
later no
ANSWERS
# A pause ends the run early (its exit status says so); the file is saved all the same.
"$cli" run "$work/cli.rpx" --meter 0 --port-dir "$work/ports" --answers "$work/answers" --save \
  >"$work/cli.log" 2>&1 || true
grep -q '^saved	' "$work/cli.log" || fail "the command-line run saved nothing: $(cat "$work/cli.log")"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
expected="$(records "$work/cli.rpx")"
printf '%s\n' "$expected" | grep -q '^Core\*01	' || fail "the command-line run saved: $expected"

# ---- The same in the window, closed while paused.
start_app --signal "$signal" "$work/r.rpx"
wait_for test -s "$work/trace/layout-r.json"
select_meter r 1
wait_for trace_is r "[b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0]" "Start Measurement"

# Whether shown event $1 is the prompt of the second sample (the third "Next Measurement" prompt).
second_sample_prompt() {
  python3 -c '
import json, sys
e = json.loads(sys.argv[1])
prompts = [json.loads(line) for line in open(sys.argv[2]) if "\"dlg242\"" in line]
prompts = [p for p in prompts if p.get("event") == "dialogShown" and p.get("kind") == "dlg242"]
sys.exit(0 if len(prompts) >= 2 and prompts[1] == e and "ctl1191" not in e["disabled"] else 1)' \
    "$1" "$work/trace/events.jsonl"
}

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
xdotool windowfocus --sync "$(shown_field "$shown" 'e["window"]')"
click_control "$shown" ctl1191
sleep 0.3
xdotool key Return
wait_for grep -q '"answer":"Repeat"' "$work/trace/dialogs.jsonl"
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

# Closed while paused: the corrections come first (their messages answered with Enter, as the
# command-line run confirms them), then the question, answered "Yes".
focus
xdotool key ctrl+F4
for _ in $(seq 150); do
  question="$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | grep -vx "$window" | head -1 || true)"
  if [ -n "$question" ]; then
    xdotool windowfocus --sync "$question" key y
    sleep 0.3
  elif s="$(visible_shown | head -1)"; then
    answer_shown "$s" || true
  else
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
      case "$(xdotool getwindowname "$w" 2>/dev/null || true)" in
        Corvane*|"") ;;
        *) xdotool windowfocus --sync "$w" key Return 2>/dev/null || true; sleep 0.3 ;;
      esac
    done
  fi
  [ "$(xdotool getwindowname "$window")" = Corvane ] && break
  sleep 0.1
done
[ "$(xdotool getwindowname "$window")" = Corvane ] || fail "Ctrl+F4 did not close the paused report"
dialog_lines messageBox | grep -q "$(printf 'Corvane\tSave changes to r.rpx?')" \
  || fail "closing did not ask to save: $(dialog_lines messageBox)"
saved="$(records "$work/r.rpx")"
printf '%s\n' "$saved" | grep -q 'Temp~' && fail "the paused cycle was saved uncorrected: $saved"
[ "$saved" = "$expected" ] || fail "the window saved
$saved
the command-line run saved
$expected"
echo "measure repeat close flow passed"
