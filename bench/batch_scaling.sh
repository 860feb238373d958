#!/usr/bin/env bash
# Whole-batch timing: 48 runs of the built-in driver played with --jobs 1 and with --jobs 8.
#   bash bench/batch_scaling.sh [build/release/src/app/sandbash] [RUNS]
# Prints the wall time of each, the speed-up and parallel efficiency of 8 jobs, and what the batch adds
# to the runs' own time with one job (starting processes, reading their output, writing the report).
# The figures mean most on an idle machine; the load average is printed beside them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sandbash=${1:-$here/build/release/src/app/sandbash}
runs=${2:-48}
tmp=$(mktemp -d /tmp/sandbash-batch-bench.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
echo "batch_scaling: $runs runs of 60 s (driver:0.5); load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
for jobs in 1 8; do
  "$sandbash" batch --runs "$runs" --policies driver:0.5 --seconds 60 --seed 7 --jobs "$jobs" --no-html \
    --out "$tmp/j$jobs" >/dev/null 2>&1
done
/usr/bin/python3 - "$tmp/j1/report.json" "$tmp/j8/report.json" <<'PY'
import json, sys
one, eight = (json.load(open(f)) for f in sys.argv[1:])
w1, w8 = float(one["timing"]["wall_seconds"]), float(eight["timing"]["wall_seconds"])
own1 = float(one["timing"]["runs_wall_seconds"])
same = one["runs"] == eight["runs"]
print(f"batch_scaling: jobs=1 wall={w1:.2f}s (runs' own {own1:.2f}s, batch adds {100 * (w1 / own1 - 1):.1f} %)")
print(f"batch_scaling: jobs=8 wall={w8:.2f}s speed-up={w1 / w8:.2f}x efficiency={w1 / w8 / 8:.2f}")
print(f"batch_scaling: records equal: {'yes' if same else 'NO'}")
sys.exit(0 if same else 1)
PY
echo "batch_scaling: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
