#!/usr/bin/env bash
# End-to-end: the meter windows, the search options and the port settings of the desktop
# program against its simulated meters (run this under xvfb-run -a). Menus are opened with the
# keyboard; buttons and tabs are pressed where the trace says they are. Checks read the trace
# (events.jsonl, dialogs.jsonl, beeps.jsonl), never pixels.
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
# expression (prints nothing and fails when there is none). With since=N set, the first N
# events of that kind do not count.
query() { # query KIND CONDITION EXPRESSION
  python3 - "$events" "$1" "$2" "$3" "${since:-0}" <<'PY'
import json, sys
found = None
index = 0
for line in open(sys.argv[1]):
    e = json.loads(line)
    if e.get("event") != sys.argv[2]:
        continue
    index += 1
    if index > int(sys.argv[5]) and eval(sys.argv[3]):
        found = e
if found is None:
    sys.exit(1)
e = found
print(eval(sys.argv[4]))
PY
}
seen() { query "$1" "$2" True >/dev/null; }
count() { [ -f "$events" ] && grep -c "\"event\":\"$1\"" "$events" || echo 0; }

# Presses a control: the centre of its rectangle in the last event of that kind that has it.
press() { # press KIND CONDITION CONTROL
  local rect
  rect="$(query "$1" "$2 and '$3' in e['controls']" "' '.join(str(v) for v in e['controls']['$3'])")" ||
    fail "no $3 in the trace"
  read -r x y w h <<<"$rect"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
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
green_count() { count statusBar; }
wait_green_after() { # wait_green_after N: a green status bar event after the first N status events
  limit=40 wait_for python3 -c "
import json,sys
ev=[json.loads(l) for l in open('$events') if '\"statusBar\"' in l][$1:]
sys.exit(0 if any(e['colour']=='green' for e in ev) else 1)"
}

# ---- Start: the first search goes white "Scanning for Meters...", then green with the count.
"$app" --simulate --pryne-serial 0000 >"$work/app.log" 2>&1 &
app_pid=$!
wait_green_after 0
query statusBar "e['colour']=='white'" "e['text']" | grep -qx "Scanning for Meters..." ||
  fail "no white scanning status"
[ "$(query statusBar "e['colour']=='green'" "e['text']")" = "3 Meters Detected" ] || fail "green text"
grep -q '"duration":200,"frequency":1440' "$work/trace/beeps.jsonl" || fail "no 1440 Hz beep for green"
labels="$(query meterList True "'|'.join(e['labels'])")"
usb_index="$(python3 -c "import sys; print([i for i,l in enumerate(sys.argv[1].split('|')) if 'USB' in l][0])" "$labels")"
rs232_index="$(python3 -c "import sys; print([i for i,l in enumerate(sys.argv[1].split('|')) if 'RS232' in l][0])" "$labels")"

# ---- Meters -> an RS232 meter -> its window; Zero, then Measure shows a reading.
meters_item "$rs232_index"
wait_for seen meterWindow "e['kind']=='RS232' and e['visible']"
rs232="e['kind']=='RS232' and e['visible']"
press meterWindow "$rs232" ctl1123
wait_for seen meterWindow "$rs232 and e['status']==' Measuring... Please wait...'"
wait_for seen meterWindow "$rs232 and e['status']==' Standby' and e['display']!=''"
# The zeroing left " 0.0000 SI" in Standby: only what follows the Measure press counts.
before_measure="$(count meterWindow)"
press meterWindow "$rs232" ctl1019
since="$before_measure" wait_for seen meterWindow "$rs232 and e['status']==' Measuring... Please wait...'"
since="$before_measure" wait_for query meterWindow \
  "$rs232 and e['display'].endswith(' SI') and e['status']==' Standby'" True
reading="$(since="$before_measure" query meterWindow "$rs232 and e['display'].endswith(' SI')" "e['display']")"
python3 -c "import sys; v=float(sys.argv[1].split()[0]); sys.exit(0 if v != 0 else 1)" "$reading" ||
  fail "no reading in the RS232 window: '$reading'"

# ---- The USB window: Device Info shows the simulator's texts; a "0000" device gets the
# configuration page; saving serial 1234 reports, searches again, and the new window has the
# RS232 setting page.
meters_item "$usb_index"
usb="e['kind']=='USB' and e['visible']"
wait_for seen meterWindow "$usb"
[ "$(query meterWindow "$usb" "'|'.join(e['tabs'])")" = "Main Interface|Device Info|Device Setting" ] ||
  fail "tabs of the 0000 device: $(query meterWindow "$usb" "e['tabs']")"
press meterWindow "$usb" "tab:Device Info"
[ "$(query meterWindow "$usb" "e['deviceInfo']['serialNumber']")" = "0000" ] || fail "serial number shown"
[ "$(query meterWindow "$usb" "e['deviceInfo']['technician']")" = "Simulator" ] || fail "technician shown"
press meterWindow "$usb" "tab:Device Setting"
wait_for seen meterWindow "$usb and 'ctl1184' in e['controls']"
press meterWindow "$usb and 'ctl1184' in e['controls']" ctl1184
xdotool key ctrl+a
xdotool type --delay 30 1234
statuses="$(green_count)"
press meterWindow "$usb and 'ctl1189' in e['controls']" ctl1189
answer_box "USB DEVICE CONFIG." Return
grep -q '"caption":"USB DEVICE CONFIG.","text":" Device updated, click OK to refresh..."' "$work/trace/dialogs.jsonl" ||
  grep -q '"text":" Device updated, click OK to refresh..."' "$work/trace/dialogs.jsonl" || fail "configuration message"
wait_green_after "$statuses"
wait_for seen meterWindow "e['kind']=='USB' and e['deviceInfo']['serialNumber']=='1234'"
[ "$(query meterWindow "e['kind']=='USB' and e['deviceInfo']['serialNumber']=='1234'" "e['tabs'][2]")" = "RS232 Setting " ] ||
  fail "the configured device has no RS232 Setting tab"

# ---- Search Options with both boxes cleared: F5 warns and does not search.
meters_item -1
wait_for seen searchOptions "e['visible']"
search_dialog="$(xdotool search --onlyvisible --name '^Search ports $' | head -1)"
xdotool windowfocus --sync "$search_dialog"
press searchOptions "e['visible']" ctl1191
press searchOptions "e['visible']" ctl1212
wait_for seen searchOptions "e['visible'] and not e['includeUsb'] and not e['includeRs232']"
xdotool windowfocus --sync "$search_dialog" key Return
wait_for bash -c "! xdotool search --onlyvisible --name '^Search ports \$'"
statuses="$(green_count)"
focus_main
xdotool key F5
answer_box "WARNING!" Return
grep -q '"caption":"WARNING!"' "$work/trace/dialogs.jsonl" || fail "no WARNING! in the trace"
sleep 1
[ "$(green_count)" = "$statuses" ] || fail "F5 searched although both searches are off"

# ---- Port settings of COM1: preset C sets 9600/8/None/2; back to A, the test succeeds; as a
# Pryne port the Ozzel meter there stays silent and the test fails.
meters_item -1
wait_for seen searchOptions "e['visible'] and not e['includeRs232']"
search_dialog="$(xdotool search --onlyvisible --name '^Search ports $' | head -1)"
press searchOptions "e['visible']" ctl1191
press searchOptions "e['visible']" ctl1212
wait_for seen searchOptions "e['visible'] and e['includeRs232'] and e['includeUsb']"
press searchOptions "e['visible'] and e['includeRs232']" ctl1209
xdotool key Down Return
wait_for seen searchOptions "e['visible'] and e['settingsEnabled']"
press searchOptions "e['visible'] and e['settingsEnabled']" ctl1214
wait_for seen portSettings "e['visible'] and e['title']=='COM1...'"
port="e['visible']"
press portSettings "$port" ctl1073
xdotool key End Return
wait_for seen portSettings "$port and e['preset']=='Ozzel/Pryne - C'"
[ "$(query portSettings "$port and e['preset']=='Ozzel/Pryne - C'" "'/'.join([e['baud'],e['dataBits'],e['parity'],e['stopBits']])")" = "9600/8/None/2" ] ||
  fail "preset C values"
press portSettings "$port" ctl1073
xdotool key Home Down Return
wait_for seen portSettings "$port and e['preset']=='Ozzel - A' and not e['discardVisible']"
press portSettings "$port" ctl1171
wait_for seen portSettings "e['message']=='Connection to the device was successful.'"
[ "$(query portSettings "e['message']=='Connection to the device was successful.'" "e['title']")" = "Ozzel Meter Via RS232 - COM:1" ] ||
  fail "title after a successful test"
statuses="$(green_count)"
press portSettings "$port" ctl1166
wait_green_after "$statuses" # a test cleared the meters: Cancel searches again

meters_item -1
wait_for seen searchOptions "e['visible'] and e['selected']==1"
press searchOptions "e['visible'] and e['selected']==1" ctl1211
wait_for seen searchOptions "e['visible'] and e['pryne']"
press searchOptions "e['visible'] and e['pryne']" ctl1214
wait_for seen portSettings "$port and e['baud']=='9600' and e['dataBits']=='8'"
start="$(date +%s)"
press portSettings "$port" ctl1171
limit=20 wait_for seen portSettings "e['message'].startswith('Connection to the device failed!') or e['message'].startswith('There was an internal error')"
took=$(($(date +%s) - start))
[ "$took" -le 12 ] || fail "the failed test took $took s"
query portSettings "e['message'].startswith('Connection to the device failed!') or e['message'].startswith('There was an internal error')" "not e['progressVisible']" | grep -qx True ||
  fail "the progress bar stays after the failure"
echo "meterwin: all checks passed"
