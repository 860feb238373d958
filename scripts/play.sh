#!/usr/bin/env bash
# Installs what is missing, builds sandbash with the release preset and plays the first level: in a window
# when the build has one and a display is present, headless otherwise. Extra arguments go to `sandbash play`
# (e.g. --seconds 60 --level sample). Uses $CCACHE_DIR when set.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
if [ -n "${CCACHE_DIR:-}" ]; then
  mkdir -p "$CCACHE_DIR"
  export CCACHE_DIR
fi
cmake --preset release
cmake --build --preset release --target sandbash -j"$(nproc)"
args=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then args+=(--headless); fi
exec "$here/build/release/src/app/sandbash" play "${args[@]}" "$@"
