#!/usr/bin/env bash
# Screenshots of every report wizard page and of the settings dialogs, against the simulated
# meters. Called by scripts/screenshots.sh; runs inside a virtual X server of its own.
#
# Usage: scripts/screenshots_setup.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$1"
out="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/shoot.sh" <<'SHOOT'
#!/usr/bin/env bash
set -euo pipefail
app="$1" out="$2" work="$3"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" CORVANE_TRACE_DIR="$work/trace" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"
"$app" --simulate >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' EXIT
window() { for _ in $(seq 100); do w="$(xdotool search --onlyvisible --name "$1" | head -1)" && [ -n "$w" ] && { echo "$w"; return; }; sleep 0.1; done; echo "no window $1" >&2; exit 1; }
page() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["page"])' "$CORVANE_TRACE_DIR/layout-Report Wizard.json" 2>/dev/null || true; }
meter() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["meter"])' "$CORVANE_TRACE_DIR/layout-Report Wizard.json" 2>/dev/null || true; }
shot() { sleep 0.4; import -window "$1" "$out/$2.png"; }

main="$(window '^Corvane')"
# Let the first search end, so the hardware page lists the simulated meters.
sleep 14
xdotool windowfocus --sync "$main" key ctrl+n
wizard="$(window '^Report Wizard$')"
xdotool windowfocus --sync "$wizard"
n=1
last=""
while :; do
  for _ in $(seq 50); do [ "$(page)" != "$last" ] && break; sleep 0.1; done
  current="$(page)"
  [ "$current" = "$last" ] && break
  shot "$wizard" "wizard-$n-$(echo "$current" | tr 'A-Z &' 'a-z--')"
  last="$current"
  n=$((n + 1))
  xdotool key alt+n
done
xdotool key alt+f
window '^Corvane' >/dev/null
sleep 1
shot_dialog() { # shot_dialog KEYS TITLE NAME
  xdotool windowfocus --sync "$main" key alt+r
  sleep 0.3
  xdotool key $1
  d="$(window "$2")"
  shot "$d" "$3"
  xdotool windowfocus --sync "$d" key Escape
  sleep 0.3
}
shot_dialog "p Return" '^Measurement Protocol Settings$' settings-protocol
shot_dialog "t" '^Table Settings$' settings-table
shot_dialog "g" '^Table Settings$' settings-graph
shot_dialog "p p Return" '^Position Settings$' settings-position
shot_dialog "n" '^Number notation$' settings-number-format
SHOOT
chmod +x "$work/shoot.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/shoot.sh" "$build/src/corvane" "$out" "$work"
