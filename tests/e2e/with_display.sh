#!/usr/bin/env bash
# Runs an end-to-end script once the virtual X server takes connections: on a loaded machine the
# program started right away could find no display.
#
# Usage (under xvfb-run): with_display.sh COMMAND ARGS...
set -euo pipefail
for _ in $(seq 300); do
  if xdotool getdisplaygeometry >/dev/null 2>&1; then
    exec "$@"
  fi
  sleep 0.1
done
echo "FAIL: the display ${DISPLAY:-(none)} never answered" >&2
exit 1
