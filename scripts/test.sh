#!/usr/bin/env bash
# Builds everything with gcc and the address and undefined-behaviour sanitizers, warnings as
# errors, then runs every test (unit, widget tests offscreen, fuzz corpus replays, benchmark
# smoke runs). A test that skips fails the run: CI has everything every test needs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/check_layers.sh"

build="$root/build/asan"
CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON >/dev/null
if ! cmake --build "$build" -- -j"$(nproc)" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
status=0
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@" 2>&1 | tee "$build/ctest.log" ||
  status=$?
if [ "$status" -eq 0 ] && grep -qE '\((Skipped|Disabled)\)$' "$build/ctest.log"; then
  echo "Tests were skipped (listed above); every test must run in CI." >&2
  status=1
fi
exit "$status"
