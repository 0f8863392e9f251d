#!/usr/bin/env bash
# Screenshots of the meter windows (the RS232 one after a reading; the USB one, each tab, of an
# unconfigured and of a configured device), the search options and the port settings dialog,
# against `corvane --simulate`. Called by scripts/screenshots.sh; needs xvfb-run, xdotool and
# ImageMagick. Screenshots are for people to look at, never a pass criterion.
#
# Usage: scripts/screenshots-meters.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$1"
out="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/shoot.sh" <<'SHOOT'
#!/usr/bin/env bash
set -euo pipefail
app="$1" out="$2" work="$3" serial="$4"
export HOME="$work/home-$serial" XDG_CONFIG_HOME="$work/config-$serial" CORVANE_TRACE_DIR="$work/trace-$serial"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
events="$CORVANE_TRACE_DIR/events.jsonl"
"$app" --simulate --pryne-serial "$serial" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
waitgrep() { for _ in $(seq 300); do grep -q "$1" "$events" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
last() { # last KIND CONDITION EXPRESSION
  python3 -c "
import json,sys
f=None
for l in open('$events'):
    e=json.loads(l)
    if e.get('event')=='$1' and ($2): f=e
e=f
print($3 if f else '')"
}
press() { # press KIND CONDITION CONTROL
  read -r x y w h <<<"$(last "$1" "$2 and '$3' in e['controls']" "' '.join(str(v) for v in e['controls']['$3'])")"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
  sleep 0.8
}
menu() { # menu STEPS (negative: from the end)
  xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Corvane' | head -1)"
  xdotool key alt; sleep 0.2; xdotool key Right Right Down; sleep 0.2
  local n="$1" k=Down; [ "$n" -lt 0 ] && n=$((0 - n)) && k=Up
  for _ in $(seq "$n"); do xdotool key "$k"; sleep 0.05; done
  xdotool key Return; sleep 1
}
shot() { import -window "$(xdotool search --onlyvisible --name "$1" | head -1)" "$out/$2.png"; }
waitgrep '"colour":"green"'
labels="$(last meterList True "'|'.join(e['labels'])")"
usb="$(python3 -c "import sys; print([i for i,l in enumerate(sys.argv[1].split('|')) if 'USB' in l][0])" "$labels")"
rs="$(python3 -c "import sys; print([i for i,l in enumerate(sys.argv[1].split('|')) if 'RS232' in l][0])" "$labels")"
if [ "$serial" = 0000 ]; then
  menu "$rs"
  press meterWindow "e['kind']=='RS232' and e['visible']" ctl1019
  for _ in $(seq 100); do [ -n "$(last meterWindow "e['kind']=='RS232' and e['display'].endswith('SI')" 1)" ] && break; sleep 0.1; done
  shot 'Ozzel Meter Via RS232' meter-window-rs232
  menu -1
  shot '^Search ports $' search-options
  press searchOptions "e['visible']" ctl1209
  xdotool key Down Return; sleep 0.5
  press searchOptions "e['visible'] and e['settingsEnabled']" ctl1214
  press portSettings "e['visible']" ctl1073
  xdotool key End Return; sleep 0.5
  shot '^COM1...$' port-settings
fi
menu "$usb"
for tab in "Main Interface" "Device Info" "Device Setting" "RS232 Setting "; do
  if [ -n "$(last meterWindow "e['kind']=='USB' and e['visible'] and 'tab:$tab' in e['controls']" 1)" ]; then
    press meterWindow "e['kind']=='USB' and e['visible']" "tab:$tab"
    name="$(echo "$tab" | tr 'A-Z ' 'a-z-' | sed 's/-*$//')"
    shot 'Tessivar USB Meter' "meter-window-usb-$serial-$name"
  fi
done
SHOOT
chmod +x "$work/shoot.sh"
for serial in 0000 1207; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$work/shoot.sh" "$build/src/corvane" "$out" "$work" "$serial"
done
