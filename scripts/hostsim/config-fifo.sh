#!/usr/bin/env bash
# Runs the README's run command (scripts/host-run.sh) with a FIFO that nobody writes as the
# override file, and once lumbra is running renames another FIFO into its place. Fails unless
#   - the service manager saw READY=1 and lumbra logged its start banner,
#   - the override was refused with one error naming it at start and one after the rename,
#   - the keep-alives (WATCHDOG=1) went on after the rename, and
#   - nothing the run command started is left running once it has ended.
#   KESTLE_RUN_SECONDS (default 30): how long the run lasts.
set -euo pipefail
cd "$(dirname "$0")/../.."

root=$(mktemp -d)
out=$root/run.out
seconds=${KESTLE_RUN_SECONDS:-30}
override=$root/mnt/user/zovoverride.json
mkdir -p "$root/mnt/user"
mkfifo "$override"

source scripts/hostsim/session.sh
status=0
start_run "$root" "$seconds" "$out"

failed=0
fail() { echo "host run: $*"; failed=1; }

# Once lumbra is past its start, a FIFO put in place at run time, as a new file would be.
for _ in $(seq $((seconds * 10))); do
  grep -q 'Zov Application Starting' "$out" 2>/dev/null && break
  sleep 0.1
done
sleep 1
mkfifo "$override.next"
mv -f "$override.next" "$override"
kicks_before=$(grep -c 'WATCHDOG=1' "$root/log/notify.log" 2>/dev/null || true)

wait "$run_sid" || status=$?
[ "$status" -eq 0 ] || fail "the run command ended with status $status"
leftovers || fail "the run left processes behind"

grep -q 'READY=1' "$root/log/notify.log" 2>/dev/null || fail "the service manager never saw READY=1"
grep -q 'Zov Application Starting' "$out" || fail "lumbra did not log its start banner"
refused=$(grep -c "Config file open/read error: read $override: not a regular file" "$out" || true)
# Each refusal is the read's own line and the override file's.
[ "$refused" -eq 4 ] || fail "expected the override refused at start and after the rename, got $refused lines"
kicks_after=$(grep -c 'WATCHDOG=1' "$root/log/notify.log" 2>/dev/null || true)
[ "$kicks_after" -gt "${kicks_before:-0}" ] || fail "no keep-alive after the FIFO was renamed into place"

if [ "$failed" -ne 0 ]; then
  echo "---- last lines of the run's output"
  tail -40 "$out"
  echo "kept for a look: $root"
  exit 1
fi
echo "host run: override refused twice, $kicks_after keep-alives ($kicks_before before the rename)"
rm -rf "$root"
echo "host run: passed"
