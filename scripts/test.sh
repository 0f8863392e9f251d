#!/usr/bin/env bash
# Builds everything with gcc and the address and undefined-behaviour sanitizers, warnings as
# errors, then runs every test (unit, widget tests offscreen, fuzz corpus replays, benchmark
# smoke runs); then every fuzz target for a few seconds in a clang fuzzing build; then the
# multi-threaded layers again under ThreadSanitizer. A test that skips
# fails the run: CI has everything every test needs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Compiler cache entries made in another checkout of the same sources are reused.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
"$root/scripts/deps.sh"
"$root/scripts/check_layers.sh"

# Runs ctest in the current build tree; fails on a failed or a skipped test.
run_ctest() {
  local log="$PWD/ctest.log" status=0
  ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@" 2>&1 | tee "$log" || status=$?
  if [ "$status" -eq 0 ] && grep -qE '\((Skipped|Disabled)\)$' "$log"; then
    echo "Tests were skipped (listed above); every test must run in CI." >&2
    status=1
  fi
  return "$status"
}

build="$root/build/asan"
CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON >/dev/null
if ! cmake --build "$build" -- -j"$(nproc)" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

export QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C.UTF-8
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}"
cd "$build"
run_ctest "$@"

# The Debian package from the release tree, checked (as root also installed, run and removed).
"$root/scripts/package.sh" >/dev/null
"$root/scripts/check_package.sh"

# The fuzzing build (clang, libFuzzer, address and undefined-behaviour sanitizers): only the
# fuzz programs and the Qt-free libraries they link are built, then each program fuzzes for a
# few seconds from its seeds, so that build and its targets cannot break unseen. New inputs and
# any crash go to a scratch folder, never into fuzz/corpus.
fuzz="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCORVANE_FUZZ=ON -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON >/dev/null
if ! cmake --build "$fuzz" --target fuzz_all -- -j"$(nproc)" >"$fuzz/build.log" 2>&1; then
  cat "$fuzz/build.log" >&2
  exit 1
fi
for program in "$fuzz"/fuzz/fuzz_*; do
  name="${program##*/fuzz_}"
  scratch="$(mktemp -d)"
  if ! "$program" -max_total_time="${CORVANE_FUZZ_SECONDS:-5}" -timeout=30 -artifact_prefix="$scratch/" \
       "$scratch" "$root/fuzz/corpus/$name" >"$fuzz/$name.log" 2>&1; then
    cat "$fuzz/$name.log" >&2
    echo "fuzz_$name failed; its input is in $scratch" >&2
    exit 1
  fi
  echo "fuzz_$name: $(grep -o 'Done [0-9]* runs' "$fuzz/$name.log" || echo done)"
  rm -rf "$scratch"
done

# ThreadSanitizer: the programs whose code runs on several threads (message threads, meters,
# connections, simulators, the acquisition engine against them, the save's check and flush),
# built without Qt in a tree of their own. Any report ends the run.
tsan="$root/build/tsan"
tsan_tests="test_runtime test_link test_meters test_sim test_acquisition test_report"
CC=gcc CXX=g++ cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCORVANE_GUI=OFF -DCORVANE_BENCH=OFF \
      -DCORVANE_SANITIZE=thread -DCORVANE_WERROR=ON >/dev/null
# shellcheck disable=SC2086
if ! cmake --build "$tsan" --target $tsan_tests -- -j"$(nproc)" >"$tsan/build.log" 2>&1; then
  cat "$tsan/build.log" >&2
  exit 1
fi
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
cd "$tsan"
# The exchange-step fault table waits out the meters' time-outs row by row; the sanitizer run
# above walks it whole; here it would add many minutes for threads the other tests already run.
run_ctest -L "^(${tsan_tests// /|})\$" -E '^Table/ExchangeStepFault\.' "$@"
