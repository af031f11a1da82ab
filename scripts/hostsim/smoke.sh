#!/usr/bin/env bash
# Runs the README's run command (scripts/host-run.sh) on a fresh device root for
# KESTLE_RUN_SECONDS (default 20) and fails unless
#   - the service manager saw READY=1,
#   - lumbra logged its start banner,
#   - a reading from the simulated head reached the database, and
#   - nothing the run command started is left running once it has ended.
# The device root gets an override file with a logging interval of one second, so that a
# short run logs readings.
set -euo pipefail
cd "$(dirname "$0")/../.."

root=$(mktemp -d)
out=$root/run.out
seconds=${KESTLE_RUN_SECONDS:-20}
keep() { echo "kept for a look: $root"; }
mkdir -p "$root/mnt/user"
printf '{"Sensor": {"DefLogInterval": "1 sec"}}\n' >"$root/mnt/user/zovoverride.json"

source scripts/hostsim/session.sh
status=0
start_run "$root" "$seconds" "$out"
wait "$run_sid" || status=$?

failed=0
fail() { echo "host run: $*"; failed=1; }
[ "$status" -eq 0 ] || fail "the run command ended with status $status"

leftovers || fail "the run left processes behind"

grep -q 'READY=1' "$root/log/notify.log" 2>/dev/null || fail "the service manager never saw READY=1"
grep -q 'Zov Application Starting' "$out" || fail "lumbra did not log its start banner"
rows=$(python3 - "$root/mnt/user/lumbra.sl3" <<'PY' 2>&1
import sqlite3, sys
try:
    db = sqlite3.connect(sys.argv[1])
    print(db.execute("SELECT COUNT(*) FROM sensorlog").fetchone()[0])
except Exception as e:
    print("error:", e)
PY
) || true
case "$rows" in
  ''|*[!0-9]*) fail "cannot read the database: $rows" ;;
  0) fail "no reading reached the database" ;;
  *) echo "host run: $rows readings logged in ${seconds}s" ;;
esac

if [ "$failed" -ne 0 ]; then
  echo "---- last lines of the run's output"
  tail -40 "$out"
  keep
  exit 1
fi
rm -rf "$root"
echo "host run: passed"
