# Sourced by scripts/run.sh and scripts/package.sh: installs what is needed and configures the
# one release tree both use (build/release). Sets `root` and `build`.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiler cache entries made in another checkout of the same sources are reused.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
"$root/scripts/deps.sh"

build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF >/dev/null
fi
