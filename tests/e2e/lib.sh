# Shared by the end-to-end flows, sourced once `work` (the flow's scratch folder) is set:
# failing with the program's log, waiting for a condition, reading the layout trace.

# The flow's own home, configuration and trace folders.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" CORVANE_TRACE_DIR="$work/trace"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# The flows drive a real X window: never Qt's offscreen platform that the unit tests use.
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && cat "$work/app.log" >&2; exit 1; }

# Waits up to 20 s for a command to succeed.
wait_for() {
  for _ in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $*"
}

# trace TITLE PYTHON-EXPRESSION over `t`, the window's layout trace (`g`: its graph).
trace() {
  python3 - "$work/trace/layout-$1.json" "$2" <<'PY'
import json, sys
t = json.load(open(sys.argv[1]))
g = t.get('graph', {})
print(eval(sys.argv[2]))
PY
}
trace_is() { [ "$(trace "$1" "$2")" = "$3" ]; }
