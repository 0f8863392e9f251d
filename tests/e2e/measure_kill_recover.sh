#!/usr/bin/env bash
# End-to-end: nothing measured is lost. Corvane is killed (SIGKILL) at a random moment of a run
# on its simulated meter, again and again; each time it starts again, offers "RECOVER
# MEASUREMENTS?" with the number of unsaved measurements, Yes opens the report with them, and
# Ctrl+S saves it. The saved report then holds every record the trace showed as added before
# the kill, corrected as it showed them, and nothing else (but for the one change the journal
# held and the trace had not yet written). The last kill is declined: the journal is kept aside.
#
# Usage: measure_kill_recover.sh BUILD_DIR   (under xvfb-run -a)
# CORVANE_JOURNAL_KILLS sets the number of kills (20 by default).
source "$(dirname "$0")/measure_common.sh"

kills="${CORVANE_JOURNAL_KILLS:-20}"
report="$work/k.rpx"
"$cli" report new "$report" --family sample --sensor 2 --protocol blank,sample:3,blank --cycles 1000 >/dev/null

# The records of a report file, as JSON lines keyed by id.
records_of() { "$cli" report export "$1" --format json; }

# Checks the saved report against the records before the run ($1, a JSON export) and the
# record events of the killed run ($2, an events.jsonl).
check_recovered() { # check_recovered BEFORE.json EVENTS.jsonl AFTER.json
  python3 - "$1" "$2" "$3" <<'PY'
import json, sys
def records(path):
    d = json.load(open(path))
    rows = d["records"]
    return {r["measurementId"]: (r["sampleId"], r["timestamp"],
            (r["rawValue"]["mantissa"], r["rawValue"]["exponent"]),
            (r["value"]["mantissa"], r["value"]["exponent"])) for r in rows}
state = records(sys.argv[1])
for line in open(sys.argv[2]):
    e = json.loads(line)
    if e.get("event") != "record" or e.get("report") != "k.rpx":
        continue
    c = e["change"]
    if c == "removed":
        for i in e["ids"]:
            state.pop(i, None)
    elif c == "cleared":
        state.clear()
    else:
        state[e["id"]] = (e["sampleId"], e["time"],
                          (e["rawValue"]["mantissa"], e["rawValue"]["exponent"]),
                          (e["value"]["mantissa"], e["value"]["exponent"]))
after = records(sys.argv[3])
differ = sorted(i for i in set(state) | set(after) if state.get(i) != after.get(i))
# One change may have reached the journal and not yet the trace when the kill came.
if len(differ) > 1:
    for i in differ:
        print("id", i, "shown", state.get(i), "recovered", after.get(i), file=sys.stderr)
    sys.exit(1)
print(len(after), len(differ))
PY
}

# The last answer of the recovery question in dialogs.jsonl, with its text.
recovery_answer() {
  python3 - "$work/trace/dialogs.jsonl" <<'PY'
import json, re, sys
last = None
for line in open(sys.argv[1]):
    d = json.loads(line)
    if d["caption"] == "RECOVER MEASUREMENTS?":
        last = d
ok = last and re.fullmatch(r"Corvane was closed while 'k\.rpx' had [1-9][0-9]* measurements that were "
                           r"not saved\. Recover them\?", last["text"])
print(last["answer"] if ok else "none")
PY
}

question='RECOVER MEASUREMENTS\?'
journal="$work/.k.rpx.journal"
recovered_total=0
# Kill k is recovered at start k + 1; the start after the last kill declines.
for k in $(seq $((kills + 1))); do
  rm -rf "$work/trace"
  had_journal=0
  [ -e "$journal" ] && had_journal=1
  start_app "$report"
  if [ "$had_journal" = 1 ]; then
    wait_for window_named "$question"
    if [ "$k" -gt "$kills" ]; then break; fi
    xdotool windowfocus --sync "$(window_named "$question")"
    xdotool key Return
    wait_for bash -c "! xdotool search --onlyvisible --name '^$question\$'"
    [ "$(recovery_answer)" = Yes ] || fail "no recovery question: $(cat "$work/trace/dialogs.jsonl")"
    wait_for test -s "$work/trace/layout-k.json"
    wait_for trace_is k "t['modified']" True
    focus
    xdotool key ctrl+s
    wait_for trace_is k "t['modified']" False
    [ ! -e "$journal" ] || fail "the save left the journal"
    records_of "$report" >"$work/after.json"
    summary="$(check_recovered "$work/before.json" "$work/events-killed.jsonl" "$work/after.json")" \
      || fail "kill $((k - 1)): the recovered report differs from what the trace showed"
    recovered_total=$((recovered_total + 1))
    echo "kill $((k - 1)) recovered: $summary"
  else
    wait_for test -s "$work/trace/layout-k.json"
  fi
  records_of "$report" >"$work/before.json"
  select_meter k 1
  wait_for trace_is k "[b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0]" "Start Measurement"
  focus
  xdotool key F9
  # Prompts are answered until a random moment after the first record shows: then the kill.
  first_name="Core"
  deadline=""
  for _ in $(seq 600); do
    answer_focused "$first_name" && first_name=""
    if [ -z "$deadline" ] && grep -q '"event":"record"' "$work/trace/events.jsonl" 2>/dev/null; then
      deadline=$(( $(date +%s%N) / 1000000 + RANDOM % 3000 ))
    fi
    if [ -n "$deadline" ] && [ $(( $(date +%s%N) / 1000000 )) -ge "$deadline" ]; then break; fi
    sleep 0.05
  done
  [ -n "$deadline" ] || fail "kill $k: the run recorded nothing"
  kill -KILL "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  cp "$work/trace/events.jsonl" "$work/events-killed.jsonl"
  [ -e "$journal" ] || fail "kill $k: no journal beside the report"
done

# The last one is declined: the journal is renamed aside, never deleted, and not offered again.
xdotool windowfocus --sync "$(window_named "$question")"
xdotool key Escape
wait_for bash -c "! xdotool search --onlyvisible --name '^$question\$'"
[ ! -e "$journal" ] || fail "a declined journal stayed in place"
ls "$work"/.k.rpx.journal.declined-* >/dev/null 2>&1 || fail "the declined journal is gone"
[ "$(recovery_answer)" = No ] || fail "no answer No traced"
echo "measure kill-recover flow passed: $kills kills, $recovered_total recovered in the window"
