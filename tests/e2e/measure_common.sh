# Shared helpers of the measuring flows (sourced): a private HOME, trace and port folder, the
# desktop program started with --simulate, and readers of its traces.
set -euo pipefail
build="$1"
cli="$build/src/corvane-cli"
sim="$build/src/corvane-sim"
app="$build/src/corvane"

work="$(mktemp -d)"
sim_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  if [ -n "${E2E_KEEP:-}" ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" CORVANE_TRACE_DIR="$work/trace"
export XDG_RUNTIME_DIR="$work/run"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.log" ] && cat "$work/app.log" >&2
  # The last dialogs answered tell where a flow went astray.
  [ -f "$work/trace/dialogs.jsonl" ] && tail -5 "$work/trace/dialogs.jsonl" >&2
  [ -n "${E2E_KEEP:-}" ] && import -window root "$work/failed.png" 2>/dev/null
  exit 1
}

# Waits up to `timeout` tenths of a second (default 300) for a command to succeed.
wait_for() {
  for _ in $(seq "${timeout:-300}"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $*"
}

trace() { # trace FILE-TITLE PYTHON-EXPRESSION over `t`
  python3 - "$work/trace/layout-$1.json" "$2" <<'PY'
import json, sys
t = json.load(open(sys.argv[1]))
print(eval(sys.argv[2]))
PY
}
trace_is() { [ "$(trace "$1" "$2")" = "$3" ]; }
start_label() { trace "$1" "[b['text'] for b in t['buttons'] if b['name'] == 'ctl1078'][0]"; }

# dialogs.jsonl entries of one kind, one "caption<TAB>text" line each.
dialog_lines() {
  python3 - "$work/trace/dialogs.jsonl" "$1" <<'PY'
import json, sys
try:
    lines = open(sys.argv[1]).read().splitlines()
except FileNotFoundError:
    lines = []
for line in lines:
    d = json.loads(line)
    if d.get("kind") == sys.argv[2]:
        print(d["caption"] + "\t" + d["text"].replace("\r", "\\r").replace("\n", "\\n"))
PY
}

start_app() { # start_app ARGS...
  "$app" --simulate "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for xdotool search --onlyvisible --name '^Corvane'
  window="$(xdotool search --onlyvisible --name '^Corvane' | head -1)"
}
focus() { xdotool windowfocus --sync "$window"; }

# The visible window whose title is exactly $1.
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -1; }

# Presses a key in the main window until a window titled $2 shows (a fresh window may not take
# keys at once).
key_until_window() { # key_until_window KEY TITLE
  for _ in $(seq 10); do
    focus
    xdotool key "$1"
    timeout=30 wait_for_quiet window_named "$2" && return 0
  done
  fail "$1 did not open '$2'"
}
wait_for_quiet() {
  for _ in $(seq "${timeout:-300}"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The index of the first line of the enabled Meter Selection list that matches regex $1.
meter_line() {
  python3 - "$work/trace/layout-Hardware Settings.json" "$1" <<'PY'
import json, re, sys
t = json.load(open(sys.argv[1]))
hits = [i for i, line in enumerate(t["lines"]) if re.search(sys.argv[2], line)]
sys.exit(1 if not t["enabled"] or not hits else print(hits[0]))
PY
}

# Meter Selection (the start button reads "Select Meter", so F9 opens it): waits for the
# search, picks list line $2 (a number, or the first line matching a regex) of the report
# titled $1 and confirms.
select_meter() { # select_meter TITLE LINE|PATTERN
  rm -f "$work/trace/layout-Hardware Settings.json" # only this dialog's list counts
  key_until_window F9 "Hardware Settings"
  local line="$2"
  if [[ "$line" =~ ^[0-9]+$ ]]; then
    timeout=600 wait_for trace_is "Hardware Settings" "t['enabled'] and len(t['lines']) > $line" True
  else
    timeout=600 wait_for meter_line "$line"
    line="$(meter_line "$2")"
  fi
  xdotool windowfocus --sync "$(window_named "Hardware Settings")"
  # Steps to the line, reading back the selection after each key (a key may be lost while the
  # dialog takes the focus). End reaches the last line without passing lines that the report
  # may refuse.
  local last selected
  last="$(trace "Hardware Settings" "len(t['lines']) - 1")"
  for _ in $(seq 40); do
    selected="$(trace "Hardware Settings" "t['selected']")"
    [ "$selected" = "$line" ] && break
    if [ "$line" = "$last" ]; then xdotool key End
    elif [ "$selected" -lt "$line" ]; then xdotool key Down
    else xdotool key Up; fi
    sleep 0.2
  done
  wait_for trace_is "Hardware Settings" "t['selected']" "$line"
  xdotool key Return
  wait_for bash -c "! xdotool search --onlyvisible --name '^Hardware Settings\$'"
  wait_for trace_is "$1" "t['run']['meterIndex']" "$(( line - 1 ))"
}

# Answers the dialog that has the focus, if one has, with Enter, typing $1 into it first when
# given; succeeds when it answered one.
answer_focused() { # answer_focused [NAME]
  local focused
  focused="$(xdotool getwindowfocus getwindowname 2>/dev/null || true)"
  case "$focused" in
    Corvane*|"") return 1 ;;
  esac
  if [ -n "${1:-}" ]; then
    sleep 1 # the prompt selects its proposal once shown (later on a loaded machine)
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
  fi
  xdotool key Return
  sleep 0.3
}

# Answers every dialog of the run with Enter until the run has ended; the first dialog (the
# first prompt, which asks the record ID) gets $2 typed first.
answer_run() { # answer_run TITLE NAME
  local name="${2:-}" was_active=0
  for _ in $(seq 900); do
    answer_focused "$name" && name=""
    local active
    active="$(trace "$1" "t['run']['active']")"
    [ "$active" = True ] && was_active=1
    if [ "$was_active" = 1 ] && [ "$active" = False ] && [ "$(start_label "$1")" = "Start Measurement" ]; then
      return 0
    fi
    sleep 0.1
  done
  fail "the run did not end"
}

# Answers the prompt titled $1 (typing $2 into its ID box when given) and waits until it is gone.
answer_prompt() { # answer_prompt CAPTION [NAME]
  wait_for window_named "$1"
  xdotool windowfocus --sync "$(window_named "$1")"
  if [ -n "${2:-}" ]; then
    sleep 1 # the prompt selects its proposal once shown (later on a loaded machine)
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
  fi
  xdotool key Return
  wait_for bash -c "! xdotool search --onlyvisible --name '^$1\$'"
}

# ---- Dialogs and menus found through the events trace.

# Lines in events.jsonl so far: events after this mark are the ones a later action caused.
event_mark() { wc -l <"$work/trace/events.jsonl" 2>/dev/null || echo 0; }

# The "dialogShown" events (JSON, newest first) of the dialogs that are on the screen now; fails
# when none is. (Without a window manager the keyboard focus need not be on the dialog.)
visible_shown() {
  local visible
  visible="$(xdotool search --onlyvisible --name '.' 2>/dev/null | tr '\n' ' ')"
  python3 - "$work/trace/events.jsonl" "$visible" <<'PY'
import json, sys
visible = set(sys.argv[2].split())
shown = []
try:
    for line in open(sys.argv[1]):
        e = json.loads(line)
        if e.get("event") == "dialogShown" and e.get("window") in visible:
            shown.append(e)
except FileNotFoundError:
    pass
for e in reversed(shown):
    print(json.dumps(e))
sys.exit(0 if shown else 1)
PY
}

# A value of shown event $1: Python expression $2 over `e`.
shown_field() { # shown_field SHOWN-JSON EXPRESSION
  python3 -c 'import json, sys; e = json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$1" "$2"
}

# Answers the dialog of shown event $1, focused through its own window, with Enter,
# typing $2 into it first when given; succeeds when that dialog took the answer.
answer_shown() { # answer_shown SHOWN-JSON [NAME]
  local id
  id="$(shown_field "$1" 'e["window"]')"
  xdotool windowfocus --sync "$id" 2>/dev/null || return 1
  if [ -n "${2:-}" ]; then
    sleep 1 # the prompt selects its proposal once shown (later on a loaded machine)
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
  fi
  xdotool key Return
  timeout=50 wait_for_quiet bash -c "! xdotool search --onlyvisible --name '.' | grep -qx '$id'"
}

# Clicks control $2 (a "ctl..." name) of a dialog's shown event $1 near its left end, where a
# check box has its box (the rest of its row does not take clicks).
click_control() { # click_control SHOWN-JSON CONTROL
  local x y
  read -r x y < <(python3 -c '
import json, sys
r = json.loads(sys.argv[1])["controls"][sys.argv[2]]
print(r[0] + min(8, r[2] // 2), r[1] + r[3] // 2)' "$1" "$2")
  xdotool mousemove "$x" "$y" sleep 0.1 click 1 # --sync would hang when already there
}

# The action highlighted last in a menu, among the events after mark $1.
menu_active() { # menu_active MARK
  python3 - "$work/trace/events.jsonl" "$1" <<'PY'
import json, sys
active = ""
for i, line in enumerate(open(sys.argv[1])):
    e = json.loads(line)
    if i >= int(sys.argv[2]) and e.get("event") == "menuActive":
        active = e["action"]
print(active)
PY
}

# In an open menu, presses Down until action $2 is highlighted (events after mark $1).
menu_step_to() { # menu_step_to MARK ACTION
  for _ in $(seq 25); do
    [ "$(menu_active "$1")" = "$2" ] && return 0
    xdotool key Down
    sleep 0.2
  done
  fail "the menu never highlighted $2 (last: $(menu_active "$1"))"
}

# A screen point on the table row of report $1 that shows record id $2.
row_point() { # row_point TITLE ID
  trace "$1" "next('%d %d' % (r['screen']['x'] + 40, r['screen']['y'] + r['screen']['h'] // 2) for r in t['rows'] if r['id'] == $2)"
}
