#!/usr/bin/env bash
# Builds everything with gcc and the address and undefined-behaviour sanitizers, then runs
# every test (unit, widget tests offscreen, fuzz corpus replays, benchmark smoke runs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"

build="$root/build/asan"
if [ ! -f "$build/build.ninja" ]; then
  CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCORVANE_SANITIZE=ON >/dev/null
fi
if ! cmake --build "$build" -- -j"$(nproc)" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"

# ThreadSanitizer: the programs whose code runs on several threads (message threads, meters,
# connections, simulators, the acquisition engine against them), built without Qt in a tree of
# their own. Any report ends the run.
tsan="$root/build/tsan"
tsan_tests="test_runtime test_link test_meters test_sim test_acquisition"
if [ ! -f "$tsan/build.ninja" ]; then
  CC=gcc CXX=g++ cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCORVANE_GUI=OFF -DCORVANE_BENCH=OFF \
        -DCORVANE_SANITIZE=thread >/dev/null
fi
# shellcheck disable=SC2086
if ! cmake --build "$tsan" --target $tsan_tests -- -j"$(nproc)" >"$tsan/build.log" 2>&1; then
  cat "$tsan/build.log" >&2
  exit 1
fi
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
cd "$tsan"
ctest --output-on-failure -j"$(nproc)" --timeout 300 -L "^(${tsan_tests// /|})\$" "$@"
