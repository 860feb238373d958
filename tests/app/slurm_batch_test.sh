#!/usr/bin/env bash
# A batch on a real single-node Slurm cluster: a four-task job array plays the four shards, `batch merge`
# joins them, and the result must equal the same batch played on this machine in one go.
#   slurm_batch_test.sh SANDBASH DATA_DIR
# Needs root and Debian's slurm-wlm and munge; skips (exit 77) without them. The daemons it starts run
# on their own ports, socket and folders, and are stopped at the end.
set -euo pipefail
sandbash=$1
data=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the single-node Slurm cluster needs root"
for tool in munged mungekey slurmctld slurmd sbatch sinfo; do
  command -v "$tool" >/dev/null || skip "$tool is missing (bash scripts/install-deps.sh installs slurm-wlm and munge)"
done

tmp=$(mktemp -d /tmp/sandbash-slurm.XXXXXX)
stop() {
  for pid in "$tmp/slurmd.pid" "$tmp/slurmctld.pid" "$tmp/munged.pid"; do
    [ -s "$pid" ] && kill "$(cat "$pid")" 2>/dev/null || true
  done
  # Give them a moment to go before their folder does.
  for _ in $(seq 50); do
    alive=0
    for pid in "$tmp/slurmd.pid" "$tmp/slurmctld.pid" "$tmp/munged.pid"; do
      [ -s "$pid" ] && kill -0 "$(cat "$pid")" 2>/dev/null && alive=1
    done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  rm -rf "$tmp"
}
trap stop EXIT

# munge with a key, socket and pid file of its own.
mungekey --create --keyfile="$tmp/munge.key" >/dev/null 2>&1
chmod 600 "$tmp/munge.key"
munged --force --key-file="$tmp/munge.key" --socket="$tmp/munge.sock" --pid-file="$tmp/munged.pid" \
  --log-file="$tmp/munged.log" --seed-file="$tmp/munged.seed" 2>"$tmp/munged.err" ||
  { cat "$tmp/munged.err" "$tmp/munged.log" 2>/dev/null; echo "FAIL: munged did not start"; exit 1; }

host=$(hostname -s)
# Two ports below the kernel's ephemeral range (where the other tests' servers take theirs), not in use.
base=$((10000 + ($$ % 10000) * 2))
while ss -Htln 2>/dev/null | awk '{print $4}' | grep -Eq ":($base|$((base + 1)))\$"; do base=$((base + 2)); done
mkdir -p "$tmp/spool" "$tmp/state"
cat >"$tmp/slurm.conf" <<EOF
ClusterName=sandbash
SlurmctldHost=$host
SlurmctldPort=$base
SlurmdPort=$((base + 1))
AuthType=auth/munge
AuthInfo=socket=$tmp/munge.sock
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmUser=root
ReturnToService=2
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmdSpoolDir=$tmp/spool
StateSaveLocation=$tmp/state
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=main Nodes=$host Default=YES State=UP MaxTime=INFINITE
EOF
export SLURM_CONF=$tmp/slurm.conf
slurmctld -c || { cat "$tmp/slurmctld.log"; echo "FAIL: slurmctld did not start"; exit 1; }
slurmd || { cat "$tmp/slurmd.log"; echo "FAIL: slurmd did not start"; exit 1; }
# The node registers within seconds; a machine busy with other builds may take longer.
for _ in $(seq 300); do
  state=$(sinfo -h -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.2
done
if [ "$state" != idle ]; then
  tail -n 20 "$tmp/slurmctld.log" "$tmp/slurmd.log"
  echo "FAIL: the node is '$state', not idle"
  exit 1
fi

batch=(--data-dir "$data" --levels 1 --runs 2 --policies none,driver:0.6 --seconds 15 --seed 5 --jobs 1 --no-html)
cat >"$tmp/job.sh" <<EOF
#!/bin/sh
exec "$sandbash" batch --executable "$sandbash" ${batch[*]} --shard \$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT --out "$tmp/shard\$SLURM_ARRAY_TASK_ID"
EOF
chmod +x "$tmp/job.sh"
sbatch --wait --array=1-4 --chdir="$tmp" --output="$tmp/job-%a.out" "$tmp/job.sh" ||
  { cat "$tmp"/job-*.out 2>/dev/null; tail -n 20 "$tmp/slurmd.log"; echo "FAIL: the job array failed"; exit 1; }
"$sandbash" batch merge "$tmp"/shard{1,2,3,4} --out "$tmp/merged" --no-html
"$sandbash" batch --executable "$sandbash" "${batch[@]}" --out "$tmp/whole" >/dev/null 2>&1

/usr/bin/python3 - "$tmp/merged/report.json" "$tmp/whole/report.json" <<'EOF'
import json, sys
merged, whole = (json.load(open(f)) for f in sys.argv[1:])
for key in ("runs", "summary", "courses", "batch"):
    if merged[key] != whole[key]:
        sys.exit(f"FAIL: the merged shards' {key} differ from the whole batch's")
if len(whole["runs"]) != 4:
    sys.exit(f"FAIL: {len(whole['runs'])} runs, not 4")
print(f"slurm: 4 array tasks merged into {len(merged['runs'])} runs, equal to the batch on one machine")
EOF
