#!/usr/bin/env bash
# End-to-end: two reports measuring at once on the two simulated ASCII meters, their prompts
# answered as they come (each report's first record ID typed into its own first prompt). Both
# files complete with the record names that corvane-cli run gives for the same protocol on the
# same meters of corvane-sim.
#
# Usage: measure_two.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

for r in a b; do
  "$cli" report new "$work/$r.rpx" --family sample --sensor 2 --protocol blank,sample:3,blank >/dev/null
  cp "$work/$r.rpx" "$work/cli-$r.rpx"
done

# ---- The reference: each report run by the command line on its meter of the simulator.
"$sim" --ozzel 2 --dir "$work/ports" >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for grep -q COM2 "$work/sim.log"
"$cli" run "$work/cli-a.rpx" --meter 0 --port-dir "$work/ports" --auto CoreA --save >"$work/cli-a.log" \
  || fail "the command-line run of a failed: $(cat "$work/cli-a.log")"
"$cli" run "$work/cli-b.rpx" --meter 1 --port-dir "$work/ports" --auto CoreB --save >"$work/cli-b.log" \
  || fail "the command-line run of b failed: $(cat "$work/cli-b.log")"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""

# ---- Both in the window, side by side.
# Readings take two seconds, so that b can be started between two of a's prompts.
start_app --measure-ms 2000 "$work/a.rpx" "$work/b.rpx"
wait_for test -s "$work/trace/layout-a.json"
wait_for test -s "$work/trace/layout-b.json"
focus
xdotool key alt+w t # Window > Tile

# The title of the report that last became the active one.
active_report() {
  python3 - "$work/trace/events.jsonl" <<'PY'
import json, sys
title = ""
for line in open(sys.argv[1]):
    e = json.loads(line)
    if e.get("event") == "reportActivated":
        title = e["title"]
print(title)
PY
}
# Clicks report $1's banner until it is the active report (up to $2 tries, default 20).
try_activate() { # try_activate TITLE [TRIES]
  local x y
  for _ in $(seq "${2:-20}"); do
    [ "$(active_report 2>/dev/null)" = "$1.rpx" ] && return 0
    read -r x y < <(trace "$1" "'%d %d' % (t['pageOrigin']['x'] + 8, t['pageOrigin']['y'] + 8)")
    # Without --sync: it would wait forever for a move to where the pointer already is.
    xdotool mousemove "$x" "$y" sleep 0.1 click 1
    sleep 0.3
  done
  return 1
}
activate() { try_activate "$1" || fail "report $1 did not become the active one"; }
# A visible dialog (any window but the main one), if there is one.
open_dialog() {
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in
      Corvane*|"") ;;
      *) echo "$w"; return 0 ;;
    esac
  done
  return 1
}
run_state() { trace "$1" "'%s %s' % (t['run']['active'], [b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0])"; }

activate b
select_meter b 2
activate a
select_meter a 1
activate a
focus
xdotool key F9

# A click on report b's banner makes it the active one, and F9 starts it: both at once, in the
# short time between two of a's prompts. It reached b when b prompts or runs.
read -r bx by < <(trace b "'%d %d' % (t['pageOrigin']['x'] + 8, t['pageOrigin']['y'] + 8)")
start_b() {
  xdotool mousemove "$bx" "$by" click 1 key F9
  sleep 0.5
  if grep -q '"report":"b.rpx"' "$work/trace/events.jsonl"; then b_started=1; fi
  case "$(run_state b)" in True*) b_started=1 ;; esac
  # Whether a was still under way then (its last reading may have been taken meanwhile).
  if [ "$b_started" = 1 ]; then
    case "$(run_state a)" in True*) b_during_a=1 ;; esac
  fi
}
# Answers every dialog as it comes, the newest first (a prompt of one report may open while the
# other's is up); the first ID prompt of each report gets its name. Report b is started while a
# measures.
declare -A named=() was_active=()
b_started=0
b_during_a=0
for _ in $(seq 1800); do
  for r in a b; do
    case "$(run_state "$r")" in True*) was_active[$r]=1 ;; esac
  done
  if [ "${was_active[a]:-0}${was_active[b]:-0}" = 11 ] && [ "$(run_state a)" = "False Start Measurement" ] \
     && [ "$(run_state b)" = "False Start Measurement" ]; then
    break
  fi
  if shown="$(visible_shown | head -1)"; then
    id="$(shown_field "$shown" 'e["window"]')"
    report="$(shown_field "$shown" 'e["report"] if e["kind"] == "dlg234" and "ctl1183" not in e["disabled"] else ""')"
    report="${report%.rpx}"
    if [ -n "$report" ] && [ -z "${named[$report]:-}" ]; then
      xdotool windowfocus --sync "$id" 2>/dev/null || continue
      sleep 1 # the prompt selects its proposal once shown (later on a loaded machine)
      # Still the newest? Another report's prompt may have opened over it meanwhile.
      [ "$(visible_shown | head -1)" = "$shown" ] || continue
      named[$report]=1
      xdotool windowfocus --sync "$id" key ctrl+a type --delay 20 "Core${report^^}"
    fi
    # Focus and key in one call: a prompt that opens in between would take the answer.
    xdotool windowfocus --sync "$id" key Return 2>/dev/null || continue
    # Report a measures now: b is started at once, before a's next prompt takes the keyboard
    # (prompts are modal to the whole program).
    if [ "$b_started" = 0 ] && [ "$report" = a ]; then
      start_b
      continue
    fi
    sleep 0.3
  elif dialog="$(open_dialog)"; then
    # A message box: answered with its default button.
    xdotool windowfocus --sync "$dialog" 2>/dev/null && xdotool key Return
    sleep 0.3
  elif [ "$b_started" = 0 ] && [ "${was_active[a]:-0}" = 1 ]; then
    start_b
  fi
  sleep 0.1
done
[ "$(run_state a)" = "False Start Measurement" ] && [ "$(run_state b)" = "False Start Measurement" ] \
  || fail "the runs did not both end: a $(run_state a), b $(run_state b)"
[ "$b_started" = 1 ] || fail "report b never started"
[ "$b_during_a" = 1 ] || fail "report b did not start while report a measured"

for r in a b; do
  activate "$r"
  focus
  xdotool key ctrl+s
  wait_for trace_is "$r" "t['modified']" False
done
names() { "$cli" report show "$1" | awk 'f && NF {print $1} /^Sample ID/ {f=1}'; }
for r in a b; do
  cli_records="$(awk -F'\t' '$1 == "record" {print $3}' "$work/cli-$r.log")"
  [ -n "$cli_records" ] || fail "the command line recorded nothing for $r"
  [ "$(names "$work/$r.rpx")" = "$cli_records" ] \
    || fail "report $r saved [$(names "$work/$r.rpx")], the command line [$cli_records]"
  "$cli" report show "$work/$r.rpx" | grep -q '^Measurements: *3$' || fail "three samples expected in $r"
done
echo "two reports flow passed"
