#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang-14 with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a while on a copy of its seed corpus (fuzz/<target>/corpus/), a few at a time.
#
#   bash scripts/fuzz.sh                      # every target, 60 s each, 4 at a time
#   bash scripts/fuzz.sh -t 600 -n 10000000 -j 4 bundle_reader settings_store   # stops at whichever comes first
#
# Needs clang-14 and libclang-rt-14-dev (apt-get install clang-14 libclang-rt-14-dev). Logs, the growing
# corpora and any crash inputs go to build/fuzz/runs/<target>/; the summary line of each target gives its
# executions and findings. Exit code 1 when any target found something. A target's own libFuzzer flags
# (a smaller -max_len, say) are in fuzz/<target>/flags.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
seconds=60
parallel=4
runs=-1
while getopts "t:j:n:" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    j) parallel="$OPTARG" ;;
    n) runs="$OPTARG" ;;
    *) echo "usage: $0 [-t seconds] [-n executions] [-j parallel] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find fuzz -mindepth 2 -maxdepth 2 -name '*.cpp' -printf '%h\n' | xargs -n1 basename | sort)
fi
if ! command -v clang++-14 >/dev/null; then
  echo "fuzz: clang++-14 is missing: apt-get install clang-14 libclang-rt-14-dev" >&2
  exit 2
fi
cmake --preset fuzz >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build --preset fuzz -j"${FUZZ_BUILD_JOBS:-6}" --target "${build_targets[@]}"

run_one() {
  local t="$1" out="build/fuzz/runs/$1"
  rm -rf "$out"
  mkdir -p "$out/corpus" "$out/artifacts"
  cp -r "fuzz/$t/corpus/." "$out/corpus/" 2>/dev/null || true
  # fuzz/<target>/flags: extra libFuzzer flags of that target (one line, e.g. -max_len=4096).
  local flags=()
  if [ -f "fuzz/$t/flags" ]; then read -r -a flags < "fuzz/$t/flags"; fi
  set +e
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "build/fuzz/fuzz/fuzz_$t" "$out/corpus" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix="$out/artifacts/" "${flags[@]}" >"$out/log.txt" 2>&1
  local rc=$?
  set -e
  local execs findings
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log.txt" | grep -o '[0-9]*$' || echo 0)"
  findings="$(find "$out/artifacts" -type f | wc -l)"
  echo "fuzz_$t: executions=${execs:-0} findings=$findings exit=$rc log=$out/log.txt"
}

status=0
running=0
for t in "${targets[@]}"; do
  run_one "$t" > "build/fuzz/summary-$t.txt" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true
for t in "${targets[@]}"; do
  cat "build/fuzz/summary-$t.txt"
  grep -q "findings=0 exit=0" "build/fuzz/summary-$t.txt" || status=1
done
exit "$status"
