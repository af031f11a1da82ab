# Sourced by the host-run checks: starts the run command in a session of its own and, at the
# end, finds whatever the session left running.
#   start_run <device root> <seconds> <output file> [lumbra options]   sets run_sid
#   new_run <seconds> [lumbra options]        start_run on a fresh device root: sets root, out;
#                                             with $override set, that is the override file
#   leftovers                                 prints and kills what the session left; 1 if any

start_run() {
  local root=$1 seconds=$2 out=$3
  shift 3
  KESTLE_RUN_ROOT=$root KESTLE_RUN_SECONDS=$seconds setsid scripts/host-run.sh "$@" >"$out" 2>&1 \
    </dev/null &
  run_sid=$!
}

new_run() {
  local seconds=$1
  shift
  root=$(mktemp -d)
  out=$root/run.out
  if [ -n "${override:-}" ]; then
    mkdir -p "$root/mnt/user"
    printf '%s\n' "$override" >"$root/mnt/user/zovoverride.json"
  fi
  start_run "$root" "$seconds" "$out" "$@"
}

# Processes of the run's session: the ones it started and did not stop. A killed process
# may take a moment to go.
leftovers() {
  local left=""
  for _ in $(seq 50); do
    left=$(pgrep -s "$run_sid" || true)
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  echo "processes left running:"
  # shellcheck disable=SC2086
  ps -o pid,args -p "$(echo $left | tr ' ' ',')" || true
  pkill -KILL -s "$run_sid" || true
  return 1
}
