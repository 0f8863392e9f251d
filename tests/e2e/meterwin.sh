#!/usr/bin/env bash
# End-to-end: the meter windows, the search options and the port settings of the desktop
# program against its simulated meters (run this under xvfb-run -a). Menus are opened with the
# keyboard; buttons and tabs are pressed where the trace says they are. Checks read the trace
# (events.jsonl, dialogs.jsonl, beeps.jsonl), never pixels. Every wait looks only at the events
# that follow the action it waits for: a window or dialog seen earlier in the flow has left
# events that would otherwise match at once.
#
# Usage: meterwin.sh BUILD_DIR
set -euo pipefail
build="$1"
app="$build/src/corvane"

work="$(mktemp -d)"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  # KEEP_WORK=1 keeps the trace for a look after a failure.
  [ -n "${KEEP_WORK:-}" ] && echo "work folder: $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" CORVANE_TRACE_DIR="$work/trace"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
events="$work/trace/events.jsonl"

fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && cat "$work/app.log" >&2; exit 1; }

# Waits up to $limit (default 30) seconds for a command to succeed.
wait_for() {
  local limit="${limit:-30}"
  for _ in $(seq $((limit * 10))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $*"
}

# The last event of a kind for which a Python condition over `e` holds, evaluated by another
# expression (prints nothing and fails when there is none). Only events after the first
# `since` events of that kind count (set since=$(count KIND) before an action); with `after`
# set to a condition, only those that follow the first counted event meeting it. With `wait`
# set, it looks again for up to that many seconds.
query() { # query KIND CONDITION EXPRESSION
  python3 - "$events" "$1" "$2" "$3" "${since:-0}" "${after:-}" "${wait:-0}" <<'PY'
import json, os, sys, time
path, kind, condition, expression, since, after, wait = sys.argv[1:8]
deadline = time.monotonic() + float(wait)

def last_match():
    found = None
    index = 0
    started = not after
    if not os.path.exists(path):
        return None
    for line in open(path):
        e = json.loads(line)
        if e.get("event") != kind:
            continue
        index += 1
        if index <= int(since):
            continue
        if not started:
            started = eval(after)
            continue
        if eval(condition):
            found = e
    return found

while (e := last_match()) is None:
    if time.monotonic() >= deadline:
        sys.exit(1)
    time.sleep(0.1)
print(eval(expression))
PY
}
# Waits up to $limit (default 30) seconds for an event as `query` finds it.
wait_event() { # wait_event KIND CONDITION
  wait="${limit:-30}" query "$1" "$2" True >/dev/null || fail "timed out waiting for a $1 event: $2"
}
seen() { query "$1" "$2" True >/dev/null; }
count() { # how many events of a kind the trace holds
  local n=0
  [ -f "$events" ] && n="$(grep -c "\"event\":\"$1\"" "$events")" || true
  echo "$n"
}

# Presses a control: the centre of its rectangle in the last event of that kind that has it.
press() { # press KIND CONDITION CONTROL
  local rect
  rect="$(query "$1" "$2 and '$3' in e['controls']" "' '.join(str(v) for v in e['controls']['$3'])")" ||
    fail "no $3 in the trace"
  read -r x y w h <<<"$rect"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

main_window() { xdotool search --onlyvisible --name '^Corvane' | head -1; }
focus_main() { xdotool windowfocus --sync "$(main_window)"; }
# Opens the Meters menu (the third) and picks the item `down` steps from its top; a negative
# count goes up from the top, where the menu wraps to its end.
meters_item() { # meters_item STEPS
  focus_main
  xdotool key alt
  sleep 0.2
  xdotool key Right Right Down
  sleep 0.2
  local steps="$1" key=Down
  if [ "$steps" -lt 0 ]; then steps=$((0 - steps)); key=Up; fi
  for _ in $(seq "$steps"); do xdotool key "$key"; sleep 0.05; done
  xdotool key Return
}
answer_box() { # answer_box CAPTION KEY
  wait_for xdotool search --onlyvisible --name "^$1\$"
  xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "^$1\$" | head -1)" key "$2"
  wait_for bash -c "! xdotool search --onlyvisible --name '^$1\$'"
}
green_after() { since="$1" limit=40 wait_event statusBar "e['colour']=='green'"; }

# ---- Start: the first search goes white "Scanning for Meters...", then green with the count.
"$app" --simulate --pryne-serial 0000 >"$work/app.log" 2>&1 &
app_pid=$!
green_after 0
query statusBar "e['colour']=='white'" "e['text']" | grep -qx "Scanning for Meters..." ||
  fail "no white scanning status"
[ "$(query statusBar "e['colour']=='green'" "e['text']")" = "3 Meters Detected" ] || fail "green text"
grep -q '"duration":200,"frequency":1440' "$work/trace/beeps.jsonl" || fail "no 1440 Hz beep for green"
labels="$(query meterList True "'|'.join(e['labels'])")"
usb_index="$(python3 -c "import sys; print([i for i,l in enumerate(sys.argv[1].split('|')) if 'USB' in l][0])" "$labels")"
rs232_index="$(python3 -c "import sys; print([i for i,l in enumerate(sys.argv[1].split('|')) if 'RS232' in l][0])" "$labels")"

# ---- Meters -> an RS232 meter -> its window; Zero, then Measure shows a reading.
rs232="e['kind']=='RS232' and e['visible']"
mark="$(count meterWindow)"
meters_item "$rs232_index"
since="$mark" wait_event meterWindow "$rs232"
mark="$(count meterWindow)"
press meterWindow "$rs232" ctl1123
measuring="$rs232 and e['status']==' Measuring... Please wait...'"
since="$mark" wait_event meterWindow "$measuring"
since="$mark" after="$measuring" wait_event meterWindow "$rs232 and e['status']==' Standby' and e['display']!=''"
# The zeroing left " 0.0000 SI" in Standby: only what follows the Measure press counts.
mark="$(count meterWindow)"
press meterWindow "$rs232" ctl1019
since="$mark" wait_event meterWindow "$measuring"
measured="$rs232 and e['display'].endswith(' SI') and e['status']==' Standby'"
since="$mark" after="$measuring" wait_event meterWindow "$measured"
reading="$(since="$mark" after="$measuring" query meterWindow "$measured" "e['display']")"
python3 -c "import sys; v=float(sys.argv[1].split()[0]); sys.exit(0 if v != 0 else 1)" "$reading" ||
  fail "no reading in the RS232 window: '$reading'"

# ---- The USB window: Device Info shows the simulator's texts; a "0000" device gets the
# configuration page; saving serial 1234 reports, searches again, and the new window has the
# RS232 setting page.
usb="e['kind']=='USB' and e['visible']"
mark="$(count meterWindow)"
meters_item "$usb_index"
since="$mark" wait_event meterWindow "$usb"
[ "$(since="$mark" query meterWindow "$usb" "'|'.join(e['tabs'])")" = "Main Interface|Device Info|Device Setting" ] ||
  fail "tabs of the 0000 device: $(since="$mark" query meterWindow "$usb" "e['tabs']")"
mark="$(count meterWindow)"
press meterWindow "$usb" "tab:Device Info"
info_tab="$usb and e['tab']=='Device Info'"
since="$mark" wait_event meterWindow "$info_tab"
since="$mark" query meterWindow "$info_tab" "'|'.join(e['infoShown'])" | grep -q "Device Serial Number: 0000" ||
  fail "serial number shown: $(since="$mark" query meterWindow "$info_tab" "e['infoShown']")"
since="$mark" query meterWindow "$info_tab" "'|'.join(e['infoShown'])" | grep -q "Technician Name: Simulator" ||
  fail "technician shown: $(since="$mark" query meterWindow "$info_tab" "e['infoShown']")"
mark="$(count meterWindow)"
press meterWindow "$usb" "tab:Device Setting"
config_page="$usb and 'ctl1184' in e['controls']"
since="$mark" wait_event meterWindow "$config_page"
press meterWindow "$config_page" ctl1184
xdotool key ctrl+a
xdotool type --delay 30 1234
statuses="$(count statusBar)"
windows="$(count meterWindow)"
press meterWindow "$config_page" ctl1189
answer_box "USB DEVICE CONFIG." Return
grep -q '"caption":"USB DEVICE CONFIG.","text":" Device updated, click OK to refresh..."' "$work/trace/dialogs.jsonl" ||
  grep -q '"text":" Device updated, click OK to refresh..."' "$work/trace/dialogs.jsonl" || fail "configuration message"
green_after "$statuses"
configured="e['kind']=='USB' and e['deviceInfo']['serialNumber']=='1234'"
since="$windows" wait_event meterWindow "$configured"
[ "$(since="$windows" query meterWindow "$configured" "e['tabs'][2]")" = "RS232 Setting " ] ||
  fail "the configured device has no RS232 Setting tab"

# ---- Search Options with both boxes cleared: F5 warns and does not search.
search_dialog() { xdotool search --onlyvisible --name '^Search ports $' | head -1; }
mark="$(count searchOptions)"
meters_item -1
since="$mark" wait_event searchOptions "e['visible']"
xdotool windowfocus --sync "$(search_dialog)"
press searchOptions "e['visible']" ctl1191
press searchOptions "e['visible']" ctl1212
since="$mark" wait_event searchOptions "e['visible'] and not e['includeUsb'] and not e['includeRs232']"
xdotool windowfocus --sync "$(search_dialog)" key Return
wait_for bash -c "! xdotool search --onlyvisible --name '^Search ports \$'"
statuses="$(count statusBar)"
focus_main
xdotool key F5
answer_box "WARNING!" Return
grep -q '"caption":"WARNING!"' "$work/trace/dialogs.jsonl" || fail "no WARNING! in the trace"

# ---- Port settings of COM1: preset C sets 9600/8/None/2; back to A, the test succeeds; as a
# Pryne port the Ozzel meter there stays silent and the test fails.
mark="$(count searchOptions)"
meters_item -1
options_open="e['visible'] and not e['includeRs232']"
since="$mark" wait_event searchOptions "$options_open"
# Reopening the dialog came after F5 in the same event queue: a search F5 had started would
# have shown its white status by now.
since="$statuses" seen statusBar "e['colour']=='white'" && fail "F5 searched although both searches are off"
press searchOptions "$options_open" ctl1191
press searchOptions "$options_open" ctl1212
since="$mark" wait_event searchOptions "e['visible'] and e['includeRs232'] and e['includeUsb']"
press searchOptions "e['visible'] and e['includeRs232']" ctl1209
xdotool key Down Return
since="$mark" wait_event searchOptions "e['visible'] and e['settingsEnabled']"
mark="$(count portSettings)"
press searchOptions "e['visible'] and e['settingsEnabled']" ctl1214
port="e['visible'] and e['title']=='COM1...'"
since="$mark" wait_event portSettings "$port"
press portSettings "$port" ctl1073
xdotool key End Return
since="$mark" wait_event portSettings "$port and e['preset']=='Ozzel/Pryne - C'"
[ "$(since="$mark" query portSettings "$port and e['preset']=='Ozzel/Pryne - C'" "'/'.join([e['baud'],e['dataBits'],e['parity'],e['stopBits']])")" = "9600/8/None/2" ] ||
  fail "preset C values"
preset_c="$(count portSettings)"
press portSettings "$port" ctl1073
xdotool key Home Down Return
since="$preset_c" wait_event portSettings "$port and e['preset']=='Ozzel - A' and not e['discardVisible']"
mark="$(count portSettings)"
press portSettings "$port" ctl1171
success="e['message']=='Connection to the device was successful.'"
since="$mark" wait_event portSettings "$success"
[ "$(since="$mark" query portSettings "$success" "e['title']")" = "Ozzel Meter Via RS232 - COM:1" ] ||
  fail "title after a successful test"
statuses="$(count statusBar)"
press portSettings "$port" ctl1166
# The test cleared the meters: Cancel searches again, limited to COM1 since "Settings" (the
# USB meter, now 1234, is found again beside it).
green_after "$statuses"
[ "$(since="$statuses" query statusBar "e['colour']=='green'" "e['text']")" = "2 Meters Detected" ] ||
  fail "the search after the test: $(since="$statuses" query statusBar "e['colour']=='green'" "e['text']")"
lists="$(grep -c '"event":"meterList"' "$events")"
since="$((lists - 1))" query meterList True "'|'.join(e['labels'])" |
  grep -qx "Ozzel Meter Via RS232 - COM:1|Tessivar Meter Via USB  ID: 1234" ||
  fail "meters after the test: $(since="$((lists - 1))" query meterList True "e['labels']")"

mark="$(count searchOptions)"
meters_item -1
since="$mark" wait_event searchOptions "e['visible'] and e['selected']==1"
press searchOptions "e['visible'] and e['selected']==1" ctl1211
since="$mark" wait_event searchOptions "e['visible'] and e['pryne']"
mark="$(count portSettings)"
press searchOptions "e['visible'] and e['pryne']" ctl1214
since="$mark" wait_event portSettings "$port and e['baud']=='9600' and e['dataBits']=='8'"
mark="$(count portSettings)"
press portSettings "$port" ctl1171
trying="e['message']=='Trying to connect to the device...'"
since="$mark" wait_event portSettings "$trying"
started="$(since="$mark" query portSettings "$trying" "e['ms']")"
answered="e['message'].startswith('Connection to the device failed!')"
timed_out="e['message'].startswith('There was an internal error')"
failed="($answered) or ($timed_out)"
limit=40 since="$mark" after="$trying" wait_event portSettings "$failed"
failure="$(since="$mark" after="$trying" query portSettings "$failed" "str(e['ms']) + ' ' + str($timed_out)")"
read -r ended by_timeout <<<"$failure"
took=$((ended - started))
# The silent port's read time-outs end the test with message 4 well within its 8 s limit; only
# when no answer comes at all does the limit end it, with message 2 and never earlier. The
# slack is for a loaded machine.
[ "$took" -le 12000 ] || fail "the failed test took $took ms"
[ "$by_timeout" = False ] || [ "$took" -ge 7500 ] || fail "the time-out came after $took ms"
# Wait out the limit: past 8 s after the start the dialog still shows a failure, its progress
# bar hidden, and the limit did not fire after the answer had come.
while [ $((${EPOCHREALTIME//[^0-9]/} / 1000)) -le $((started + 9000)) ]; do sleep 0.1; done
[ "$(since="$mark" query portSettings True "str(($failed) and not e['progressVisible'])")" = True ] ||
  fail "after the limit: $(since="$mark" query portSettings True "e['message'], e['progressVisible']")"
since="$mark" after="$answered" seen portSettings "$timed_out" && fail "the time-out fired after the answer"
echo "meterwin: all checks passed"
