#!/usr/bin/env bash
# End-to-end: each settings dialog of an open report (table, graph, protocol, number format,
# position) opened from the Report menu by keys, one change, OK, Ctrl+S: the saved report's JSON
# export differs in exactly that setting; the same change cancelled leaves the file byte for byte
# as it was, and a save after it writes the same settings.
#
# Usage: settings.sh BUILD_DIR   (run under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

report="$work/core.rpx"
"$cli" report new "$report" --family core --sensor 3 --protocol blank,sample:3,blank >/dev/null

# The settings of the saved report, one "key=value" line each, without the save time.
settings_lines() {
  "$cli" report export "$report" --format json | python3 -c '
import json, sys
s = json.load(sys.stdin)["settings"]
s.pop("modifiedTime")
for k in sorted(s):
    print(k + "=" + json.dumps(s[k], sort_keys=True))'
}
changed_keys() { # changed_keys BEFORE AFTER: the settings whose values differ
  { diff <(echo "$1") <(echo "$2") || true; } | sed -n 's/^[<>] \([^=]*\)=.*/\1/p' | sort -u | paste -sd' '
}
modified_is() { trace_is core "t['modified']" "$1"; }

# Opens a dialog from the Report menu: Alt+R, then the item's mnemonic keys.
open_dialog() { # open_dialog TITLE KEYS...
  local title="$1"
  shift
  for _ in $(seq 5); do
    focus
    xdotool key alt+r
    sleep 0.3 # the menu takes its mnemonic keys once it shows
    xdotool key "$@"
    if timeout=100 wait_for_quiet window_named "$title"; then
      xdotool windowfocus --sync "$(window_named "$title")"
      return 0
    fi
    xdotool key Escape Escape
  done
  fail "the Report menu did not open '$title'"
}
closed() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null; }

# A loaded machine starts the sanitized program slowly.
timeout=900 start_app "$report"
wait_for test -s "$work/trace/layout-core.json"

# title | menu keys | keys of the change | the settings it changes
rows=(
  "Table Settings|t|space|tableColumns"
  "Table Settings|g|space|graphKind"
  "Measurement Protocol Settings|p Return|Tab Tab Tab Tab Tab Tab ctrl+a 3|cycles plannedCount"
  "Number notation|n|space|notationStyle"
  "Position Settings|p p Return|space Tab Tab Tab ctrl+a 0 period 5|autoDepth depthIncrement"
)
for row in "${rows[@]}"; do
  IFS='|' read -r title menu change expected <<<"$row"
  # ---- OK: exactly the setting changes.
  before="$(settings_lines)"
  open_dialog "$title" $menu
  xdotool key $change
  xdotool key Return
  wait_for closed "$title"
  wait_for modified_is True
  focus
  xdotool key ctrl+s
  wait_for modified_is False
  after="$(settings_lines)"
  got="$(changed_keys "$before" "$after")"
  [ "$got" = "$expected" ] || fail "$title ($menu): OK changed [$got], expected [$expected]"
  # ---- Cancel: the file stays byte for byte, and a save then writes the same settings.
  cp "$report" "$work/saved.rpx"
  open_dialog "$title" $menu
  xdotool key $change
  xdotool key Escape
  wait_for closed "$title"
  modified_is False || fail "$title ($menu): Cancel marked the report modified"
  cmp -s "$report" "$work/saved.rpx" || fail "$title ($menu): Cancel changed the saved report"
  focus
  xdotool key ctrl+s
  # A save writes its own time, so the file changes once the save has run.
  wait_for bash -c "! cmp -s '$report' '$work/saved.rpx'"
  [ "$(settings_lines)" = "$after" ] || fail "$title ($menu): Cancel changed [$(changed_keys "$after" "$(settings_lines)")]"
done
echo "settings flow passed"
