#!/usr/bin/env bash
# Measures what lumbra costs on this machine while it shows its screens with nobody at the
# buttons: runs the README's run command (scripts/host-run.sh, the optimised build in build/)
# on a fresh device root with the simulated head for KESTLE_RUN_SECONDS (default 60), and over
# a window that starts after a 10 s warm-up and ends a second before the run stops, reads
# lumbra's
#   - CPU time: utime + stime of /proc/<pid>/stat at the start and the end of the window,
#   - resident memory at the end of the window: VmRSS and its peak VmHWM (/proc/<pid>/status).
# Prints one line (MB of 1024 × 1024 bytes):
#   lumbra: X % of one core, Y MB resident (peak Z MB) over N s
# The goal is at most 1 % of one core and 60 MB.
#
# lumbra runs with its own defaults, as on the board: the device root gets an empty override
# file, so the host run's debug picture (a PNG of the screen every second) is not made. With
# KESTLE_FOOTPRINT_PNG=1 the root keeps the override the run command seeds, picture included.
#
# Not part of CI: it takes a minute and its figures depend on the machine. Exits non-zero
# when the run could not be measured.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${KESTLE_RUN_SECONDS:-60}
warmup=10
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < warmup + 5)); then
  echo "footprint: KESTLE_RUN_SECONDS must be a whole number of at least $((warmup + 5))" >&2
  exit 2
fi

root=$(mktemp -d)
out=$root/run.out
hz=$(getconf CLK_TCK)
if [ "${KESTLE_FOOTPRINT_PNG:-0}" != 1 ]; then
  mkdir -p "$root/mnt/user"
  printf '{}\n' >"$root/mnt/user/zovoverride.json"
fi

# In a session of its own, as scripts/hostsim/smoke.sh runs it: lumbra and whatever the run
# leaves behind are found by the session id.
source scripts/hostsim/session.sh
start_run "$root" "$seconds" "$out"
trap 'pkill -s "$run_sid" || true' INT TERM
fail() {
  echo "footprint: $*" >&2
  echo "---- last lines of the run's output ($out)" >&2
  tail -30 "$out" >&2 || true
  pkill -s "$run_sid" || true
  wait "$run_sid" 2>/dev/null || true
  exit 1
}

# CPU time in clock ticks: utime + stime, the 14th and 15th fields (counted after the command
# name, which may hold blanks, they are the 12th and 13th).
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat") || return 1
  local -a f
  read -r -a f <<<"${stat##*) }"
  echo $((f[11] + f[12]))
}
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# The run command builds first: wait for lumbra as long as the run command lives.
pid=""
while kill -0 "$run_sid" 2>/dev/null; do
  pid=$(pgrep -s "$run_sid" -x lumbra | head -1 || true)
  [ -n "$pid" ] && break
  sleep 0.2
done
[ -n "$pid" ] || fail "lumbra never started"

# The run command stops lumbra KESTLE_RUN_SECONDS after starting it.
sleep "$warmup"
t0=$EPOCHREALTIME
c0=$(cpu_ticks "$pid") || fail "lumbra ended during the warm-up"
sleep $((seconds - warmup - 1))
c1=$(cpu_ticks "$pid") || fail "lumbra ended during the measured window"
t1=$EPOCHREALTIME
rss=$(status_kb "$pid" VmRSS)
hwm=$(status_kb "$pid" VmHWM)
if [ -z "$rss" ] || [ -z "$hwm" ]; then
  fail "lumbra's memory could not be read"
fi

status=0
wait "$run_sid" || status=$?
[ "$status" -eq 0 ] || fail "the run command ended with status $status"
leftovers || fail "the run left processes behind"

awk -v c0="$c0" -v c1="$c1" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v rss="$rss" -v hwm="$hwm" \
  'BEGIN {
     wall = t1 - t0
     printf "lumbra: %.2f %% of one core, %.1f MB resident (peak %.1f MB) over %.0f s\n",
            100 * (c1 - c0) / hz / wall, rss / 1024, hwm / 1024, wall
   }'
rm -rf "$root"
