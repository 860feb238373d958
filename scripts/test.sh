#!/usr/bin/env bash
# Installs what is missing, builds the release preset with the tests, and runs them.
# Exit code: ctest's (0 when every test passed). Uses $CCACHE_DIR when set.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
# Paths relative to the checkout let clones in other folders share the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
if [ -n "${CCACHE_DIR:-}" ]; then
  mkdir -p "$CCACHE_DIR"
  export CCACHE_DIR
fi
jobs="$(nproc)"
cmake --preset release
cmake --build --preset release -j"$jobs"
set +e
ctest --preset release -j"$jobs"
status=$?
set -e
exit "$status"
