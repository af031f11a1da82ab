#!/usr/bin/env bash
# Runs the README's run command (scripts/host-run.sh) with a FIFO that nobody writes as the
# override file and a FIFO that nobody reads as the clean-exit marker (mnt/user/lumbra_info),
# and once lumbra is running renames another FIFO into the override's place. Fails unless
#   - the service manager saw READY=1 and lumbra logged its start banner,
#   - the override was refused with one error naming it at start and one after the rename,
#   - the marker was replaced with a regular file holding the screen number, and again,
#     holding the sensor summary's, once Ok (on the key FIFO) has left the splash,
#   - the keep-alives (WATCHDOG=1) went on after the rename and after that marker write, and
#   - nothing the run command started is left running once it has ended.
# Nothing here opens either FIFO: a reader of the marker or a writer of the override would
# release a program that waits on it.
#   KESTLE_RUN_SECONDS (default 30): how long the run lasts.
set -euo pipefail
cd "$(dirname "$0")/../.."

root=$(mktemp -d)
out=$root/run.out
seconds=${KESTLE_RUN_SECONDS:-30}
override=$root/mnt/user/zovoverride.json
marker=$root/mnt/user/lumbra_info
mkdir -p "$root/mnt/user"
mkfifo "$override" "$marker"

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

# Ok leaves the splash for the sensor summary (screen number 3): the running program writes
# the marker at the change. -f (a regular file) only looks at the entry; it never opens the
# FIFO, so the marker is read only once it is a regular file.
timeout 5 bash -c 'echo "press Ok" >"$1" && echo "release Ok" >"$1"' _ "$root/run/buttons" ||
  fail "nobody reads the key FIFO"
for _ in $(seq $((seconds * 10))); do
  [ -f "$marker" ] && [ "$(cat "$marker")" = 3 ] && break
  kill -0 "$run_sid" 2>/dev/null || break
  sleep 0.1
done
kicks_at_marker=$(grep -c 'WATCHDOG=1' "$root/log/notify.log" 2>/dev/null || true)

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
grep -q 'Changing screen to SensorSummary (by action.Splash)' "$out" ||
  fail "Ok did not leave the splash"
if [ -f "$marker" ] && [ ! -L "$marker" ]; then
  [ "$(cat "$marker")" = 3 ] ||
    fail "the marker holds $(head -c 100 "$marker" | od -An -c | head -2), not the summary's 3"
  [ "$kicks_after" -gt "${kicks_at_marker:-0}" ] || fail "no keep-alive after the marker was written"
else
  fail "the FIFO at the marker's name was not replaced by a regular file"
fi

if [ "$failed" -ne 0 ]; then
  echo "---- last lines of the run's output"
  tail -40 "$out"
  echo "kept for a look: $root"
  exit 1
fi
echo "host run: override refused twice, marker replaced (screen $(cat "$marker")), $kicks_after" \
  "keep-alives ($kicks_before before the rename, $kicks_at_marker before the marker was written)"
rm -rf "$root"
echo "host run: passed"
