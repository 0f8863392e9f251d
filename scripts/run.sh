#!/usr/bin/env bash
# Builds Corvane and starts it with simulated meters, so it works without hardware.
# Extra arguments go to corvane.
set -euo pipefail
source "$(dirname "$0")/release-tree.sh"
if ! cmake --build "$build" --target corvane corvane-cli corvane-sim -- -j"$(nproc)" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Corvane on a virtual X server (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$build/src/corvane" --simulate "$@"
fi
exec "$build/src/corvane" --simulate "$@"
