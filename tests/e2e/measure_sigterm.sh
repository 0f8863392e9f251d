#!/usr/bin/env bash
# End-to-end: SIGTERM while a report's prompt is open and the report has unsaved changes ends
# the program promptly and cleanly: exit status 0, the file untouched, the simulator's port
# folder removed, no question left on the screen.
#
# Usage: measure_sigterm.sh BUILD_DIR   (under xvfb-run -a)
source "$(dirname "$0")/measure_common.sh"

"$cli" report new "$work/a.rpx" --family sample --sensor 2 --meter-family pryne --protocol blank,sample:1,blank >/dev/null
cp "$work/a.rpx" "$work/before.rpx"
start_app "$work/a.rpx"
wait_for test -s "$work/trace/layout-a.json"
select_meter a 'Via USB'
wait_for trace_is a "t['modified']" True
focus
xdotool key F9
wait_for window_named "BLANK MEASUREMENT:"
ports="$(sed -n 's/.*(\(\/.*corvane-sim-[^)]*\)).*/\1/p' "$work/app.log")"
[ -d "$ports" ] || fail "no port folder in: $(cat "$work/app.log")"

kill -TERM "$app_pid"
# Generous: the program itself gives up waiting after 2 s.
timeout=150 wait_for bash -c "! kill -0 $app_pid 2>/dev/null"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "the program ended with $status"
cmp -s "$work/a.rpx" "$work/before.rpx" || fail "the report was saved on SIGTERM"
[ ! -e "$ports" ] || fail "the port folder $ports was left behind"
grep -q "runtime error\|ERROR: AddressSanitizer" "$work/app.log" && fail "the program reported an error on its way out"
echo "measure sigterm flow passed"
