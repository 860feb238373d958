#!/usr/bin/env bash
# Installs what is missing, builds sandbash with the release preset and plays the first level: in a window
# when the build has one and a display is present, headless otherwise. Extra arguments go to `sandbash play`
# (e.g. --seconds 60 --level sample). Uses $CCACHE_DIR when set.
# The set-up and the build are quiet: their output goes to a log file, named (with its end shown) when a
# step fails, so standard output holds only what the game prints.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
log="$here/build/play-build.log"
mkdir -p "$(dirname "$log")"
: > "$log"

step() {
  if ! "$@" >>"$log" 2>&1; then
    echo "play.sh: '$*' failed; the whole log is $log. Its end:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

# Paths relative to the checkout let clones in other folders share the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
if [ -n "${CCACHE_DIR:-}" ]; then
  mkdir -p "$CCACHE_DIR"
  export CCACHE_DIR
fi
echo "play.sh: setting up and building sandbash (log: $log)" >&2
step bash scripts/install-deps.sh
step cmake --preset release
step cmake --build --preset release --target sandbash -j"$(nproc)"
args=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then args+=(--headless); fi
exec "$here/build/release/src/app/sandbash" play "${args[@]}" "$@"
