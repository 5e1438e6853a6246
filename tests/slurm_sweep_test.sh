#!/usr/bin/env bash
# A sweep as a Slurm job array on a real single-node cluster: the test starts
# munged, slurmctld and slurmd in a folder of its own on ports of its own,
# submits one task per run of a 16-run plan, merges what the tasks made, and
# checks the table (and the table of runs) against a sweep made on this
# machine, byte for byte; then the same for a study's plan, grown by a
# second array into the folder of the first. Every daemon it started is stopped by its process id
# and the folder removed, however the test ends.
#
#   slurm_sweep_test.sh QUENVALE-CLI SCRIPT.qs
set -euo pipefail

cli=$(realpath "$1")
script=$(realpath "$2")

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the daemons of a test cluster run as root"
  exit 77
fi
for tool in munged slurmctld slurmd sbatch squeue sinfo scancel; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps"; exit 1; }
done

S=$(mktemp -d /tmp/quenvale-slurm-XXXXXX)
pids=()
job=""
finish() {
  status=$?
  if [ -n "$job" ]; then scancel "$job" 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    echo "--- what the cluster said"
    tail -n 20 "$S"/ctld.log "$S"/d.log "$S"/logs/*.log 2>/dev/null || true
  fi
  rm -rf "$S"
  exit "$status"
}
trap finish EXIT
trap 'exit 1' INT TERM

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  local until=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.2
  done
}

# Two ports no one listens on now, for the controller and the node.
read -r ctld_port d_port < <(/usr/bin/python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("", 0))
print(*[x.getsockname()[1] for x in s])')

mkdir -p "$S"/state "$S"/spool "$S"/munge "$S"/logs "$S"/work
# munged serves its socket only where everyone may pass through its folders.
chmod 711 "$S" "$S"/munge
head -c 1024 /dev/urandom >"$S"/munge/key
chmod 400 "$S"/munge/key
munged -F --key-file="$S"/munge/key --socket="$S"/munge/sock --pid-file="$S"/munge/pid \
  --log-file="$S"/munge/log --seed-file="$S"/munge/seed &
pids+=($!)
munge_up() { kill -0 "${pids[0]}" 2>/dev/null && test -S "$S"/munge/sock; }
wait_for 30 munge_up || { echo "munged did not start"; exit 1; }

host=$(hostname -s)
cat >"$S"/slurm.conf <<CONF
ClusterName=quenvale
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$S/munge/sock
CredType=cred/munge
StateSaveLocation=$S/state
SlurmdSpoolDir=$S/spool
SlurmctldPidFile=$S/ctld.pid
SlurmdPidFile=$S/d.pid
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MailProg=/bin/true
SlurmctldLogFile=$S/ctld.log
SlurmdLogFile=$S/d.log
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=main Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$S"/slurm.conf

slurmctld -D -f "$SLURM_CONF" >"$S"/ctld.out 2>&1 &
pids+=($!)
wait_for 30 scontrol ping >/dev/null 2>&1 || { echo "slurmctld did not answer"; exit 1; }
slurmd -D -f "$SLURM_CONF" >"$S"/d.out 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -o %t 2>/dev/null)" = idle ]; }
wait_for 60 node_idle || { echo "the node did not come up idle"; sinfo; exit 1; }

cd "$S"/work
cp "$script" seek.qs
cat >plan.toml <<'PLAN'
# 16 runs: two of each axis.
cycles = 500
every = 100
beings_every = 250
[axes]
seed = [1, 2]
arena = [6291456, 3538944]
awake = [[171, 0, 146], [300, 0, 100]]
script = ["", "seek.qs"]
PLAN
runs=$("$cli" sweep plan.toml --list | wc -l)
[ "$runs" -eq 16 ] || { echo "the plan has $runs runs, not 16"; exit 1; }

job=$(sbatch --parsable --array=0-$((runs - 1)) -o "$S/logs/%a.log" --chdir="$S/work" \
  --wrap "$cli sweep plan.toml -o array --only \$SLURM_ARRAY_TASK_ID")
echo "job array $job: $runs tasks"
array_over() { [ -z "$(squeue -h -j "$job" 2>/dev/null)" ]; }
wait_for 280 array_over || { echo "the job array did not end"; squeue; exit 1; }
job=""

"$cli" merge array -o array.csv
"$cli" sweep plan.toml -o local
"$cli" merge local -o local.csv
cmp array.csv local.csv
# runs.csv agrees but for the seconds each run took, its last column.
cmp <(sed 's/,[^,]*$//' array/runs.csv) <(sed 's/,[^,]*$//' local/runs.csv)
rows=$(($(wc -l <array.csv) - 1))
[ "$rows" -eq $((runs * 6)) ] || { echo "$rows rows, not $((runs * 6))"; exit 1; }
echo "the job array's table is the local sweep's: $runs runs, $rows rows"

# A study's plan the same way: runs from one start world, replicates, a
# script's parameter, breeding on and off, a measure and a stop condition.
# Then the plan grown by replicates is swept into the same folder by a
# second array, whose tasks keep the runs made and renumber them once.
"$cli" new --seed 11 -o island.qvs
cat >gather.qs <<'QS'
function(being){
  select_being = 0; dx = location_x; dy = location_y; select_being = current_being;
  dx = dx - location_x; dy = dy - location_y;
  ax = dx; if (dx < 0) { ax = 0 - dx; } ay = dy; if (dy < 0) { ay = 0 - dy; }
  bigx = ax > ay; bigy = bigx == 0;
  if (bigx) { facing = 0; if (dx < 0) { facing = 32; } speed = ax / 2; }
  if (bigy) { facing = 16; if (dy < 0) { facing = 48; } speed = ay / 2; }
  if (energy < threshold) { speed = 0; energy = energy + 20; }
}
QS
study() {
  cat <<PLAN
cycles = 1500
every = 100
start = "island.qvs"
stop = "number_beings >= 60"
[axes]
random = $1
breeding = [false, true]
script = ["gather.qs"]
[set]
threshold = [1000, 2000]
[measures]
young = "count(where age < 1440)"
PLAN
}
sweep_array() {
  local plan=$1 dir=$2 n
  n=$("$cli" sweep "$plan" --list | wc -l)
  job=$(sbatch --parsable --array=0-$((n - 1)) -o "$S/logs/%a.log" --chdir="$S/work" \
    --wrap "$cli sweep $plan -o $dir --only \$SLURM_ARRAY_TASK_ID")
  wait_for 280 array_over || { echo "the job array did not end"; squeue; exit 1; }
  job=""
}
study "[1, 2]" >study.toml
sweep_array study.toml study-array
made=$(stat -c %i study-array/run-*/end.qvs | sort)
study "[1, 2, 3]" >study.toml
sweep_array study.toml study-array
# The runs made before are the same files, moved: not one is made again.
kept=$(comm -12 <(echo "$made") <(stat -c %i study-array/run-*/end.qvs | sort) | wc -l)
[ "$kept" -eq 8 ] || { echo "$kept of the 8 runs made were kept"; exit 1; }
"$cli" merge study-array -o study-array.csv
"$cli" sweep study.toml -o study-local
"$cli" merge study-local -o study-local.csv
cmp study-array.csv study-local.csv
cmp <(sed 's/,[^,]*$//' study-array/runs.csv) <(sed 's/,[^,]*$//' study-local/runs.csv)
[ ! -e study-array/.renumber ] || { echo "a renumbering was left unfinished"; exit 1; }
grep -q ',true,1000,done,0,[0-9]' study-array/runs.csv || { echo "no run stopped"; exit 1; }
echo "the grown study's table is the local sweep's: $(($(wc -l <study-local/runs.csv) - 1)) runs"
