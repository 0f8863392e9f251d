#!/usr/bin/env bash
# Builds Corvane and starts it with simulated meters, so it works without hardware.
# Extra arguments go to corvane.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"

build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF >/dev/null
fi
if ! cmake --build "$build" --target corvane corvane-cli corvane-sim -- -j"$(nproc)" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Corvane on a virtual X server (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$build/src/corvane" --simulate "$@"
fi
exec "$build/src/corvane" --simulate "$@"
