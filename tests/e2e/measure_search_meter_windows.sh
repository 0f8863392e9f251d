#!/usr/bin/env bash
# End-to-end: F5 while an RS232 meter window is open. The search closes the meter windows as it
# starts, so nothing of theirs can be clicked while it runs; the program lives on, and the
# window of the meter found again opens and shows its "10 sec." reminder as before.
#
# Usage: measure_search_meter_windows.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"
events="$work/trace/events.jsonl"

# The last event of a kind after the first $since of that kind for which condition $2 (Python
# over `e`) holds, evaluated by expression $3.
query() { # query KIND CONDITION EXPRESSION
  python3 - "$events" "$1" "$2" "$3" "${since:-0}" <<'PY'
import json, sys
path, kind, condition, expression, since = sys.argv[1:6]
found, n = None, 0
try:
    for line in open(path):
        e = json.loads(line)
        if e.get("event") != kind:
            continue
        n += 1
        if n > int(since) and eval(condition):
            found = e
except FileNotFoundError:
    pass
if found is None:
    sys.exit(1)
print(eval(expression, {"e": found}))
PY
}
count() { python3 -c 'import json, sys; print(sum(1 for l in open(sys.argv[1]) if json.loads(l).get("event") == sys.argv[2]))' "$events" "$1" 2>/dev/null || echo 0; }

# Opens the Meters menu (the third) and picks the item `1 + $1` steps down.
meters_item() {
  focus
  xdotool key alt
  sleep 0.2
  xdotool key Right Right Down
  sleep 0.2
  for _ in $(seq "$1"); do xdotool key Down; sleep 0.05; done
  xdotool key Return
}
rs232_index() { query meterList "any('RS232' in l for l in e['labels'])" \
  "[i for i, l in enumerate(e['labels']) if 'RS232' in l][0]"; }
rs232_shown_since() { since="$1" query meterWindow "e['kind'] == 'RS232' and e['visible']" "e['title']"; }
rs232_listed_since() { since="$1" query meterList "any('RS232' in l for l in e['labels'])" True; }
open_rs232_window() { # open_rs232_window: prints the window's title once it is shown
  local mark index
  mark="$(count meterWindow)"
  index="$(rs232_index)"
  for _ in $(seq 5); do
    meters_item "$index"
    if timeout=50 wait_for_quiet rs232_shown_since "$mark"; then
      rs232_shown_since "$mark"
      return 0
    fi
  done
  fail "the RS232 meter window did not open"
}

start_app
timeout=600 wait_for rs232_index
title="$(open_rs232_window)"
wait_for window_named "$title"

# F5: the meter window closes at once, while the search runs.
lists="$(count meterList)"
focus
xdotool key F5
timeout=10 wait_for bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^$title\$' | head -1)\" ]"
timeout=600 wait_for rs232_listed_since "$lists"
kill -0 "$app_pid" || fail "the program ended during the search"

# The meter's new window: "10 sec." shows its reminder, answered, and the program goes on.
title="$(open_rs232_window)"
wait_for window_named "$title"
shown="$(query meterWindow "e['kind'] == 'RS232' and e['visible'] and 'ctl1058' in e['controls']" "' '.join(str(v) for v in e['controls']['ctl1058'])")" \
  || fail "no 10 sec. choice in the trace"
read -r x y w h <<<"$shown"
xdotool mousemove $((x + 8)) $((y + h / 2)) click 1
wait_for window_named "MEASURING PERIOD WARNING:"
xdotool windowfocus --sync "$(window_named "MEASURING PERIOD WARNING:")" key Return
wait_for bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^MEASURING PERIOD WARNING:\$' | head -1)\" ]"
kill -0 "$app_pid" || fail "the program ended after the reminder"
echo "search closes meter windows flow passed"
