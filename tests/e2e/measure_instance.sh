#!/usr/bin/env bash
# End-to-end: one program per user and display. A second start without a file shows "Second
# Instance!" and ends; a second start with a file hands the file to the first and ends silently.
#
# Usage: measure_instance.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

"$cli" report new "$work/other.rpx" --family sample --sensor 2 --protocol blank,sample:1,blank >/dev/null
start_app

"$app" >"$work/second.log" 2>&1 &
second=$!
wait_for window_named "Second Instance!"
xdotool windowfocus --sync "$(window_named "Second Instance!")" key Return
wait_for bash -c "! kill -0 $second 2>/dev/null"
wait "$second" || fail "the second instance ended with $?"
[ "$(dialog_lines messageBox)" = "$(printf 'Second Instance!\tAnother Instance of this program is running. This instance will be closed!')" ] \
  || fail "the second start said: $(dialog_lines messageBox)"

"$app" "$work/other.rpx" >"$work/third.log" 2>&1 &
third=$!
wait_for bash -c "! kill -0 $third 2>/dev/null"
wait "$third" || fail "the hand-over ended with $?"
wait_for test -s "$work/trace/layout-other.json"
kill -0 "$app_pid" || fail "the first instance is gone"
[ "$(dialog_lines messageBox | wc -l)" = 1 ] || fail "the hand-over showed a message: $(dialog_lines messageBox)"
[ ! -s "$work/third.log" ] || fail "the hand-over printed: $(cat "$work/third.log")"
echo "single instance flow passed"
