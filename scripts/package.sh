#!/usr/bin/env bash
# Builds the Debian package corvane_<version>_<arch>.deb from the release tree that
# scripts/run.sh uses (build/release) and prints its path. Extra arguments go to cpack.
set -euo pipefail
source "$(dirname "$0")/release-tree.sh"
if ! cmake --build "$build" -- -j"$(nproc)" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

out="$build/package"
rm -f "$out"/corvane_*.deb
if ! (cd "$build" && cpack -G DEB -B "$out" "$@") >"$build/package.log" 2>&1; then
  cat "$build/package.log" >&2
  exit 1
fi
ls "$out"/corvane_*.deb
