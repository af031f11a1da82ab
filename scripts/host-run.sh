#!/usr/bin/env bash
# Builds the system and runs it on this machine against the simulated device: the board's
# paths live under a device root (KESTLE_DEVICE_ROOT), the programs the system starts are
# stand-in scripts first on PATH that only log their arguments, and a service-manager
# socket is played by a small listener. Nothing touches this machine's real devices.
#
#   scripts/host-run.sh [lumbra options]   build, prepare build/device, start the programs
#   KESTLE_RUN_ROOT=/tmp/x ...             use another device root
#   KESTLE_RUN_SECONDS=20 ...              stop the programs after that many seconds
# lumbra's log goes to the terminal; stop with Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
source scripts/build-env.sh

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DKESTLE_TESTS=OFF >/dev/null
cmake --build build -j"$jobs" --target lumbra ampwell headsim_tool

root=${KESTLE_RUN_ROOT:-$top/build/device}
scripts/hostsim/seed-device.sh "$root"
export KESTLE_DEVICE_ROOT=$root
export PATH=$root/stand-ins:$PATH
# The unpacked upgrade script is read-only; a run that is not root could not rewrite it.
[ -f "$root/tmp/support/startupgrade.sh" ] && chmod u+w "$root/tmp/support/startupgrade.sh"

# The service manager's notify socket and watchdog interval.
export NOTIFY_SOCKET=$root/run/notify
export WATCHDOG_USEC=10000000
rm -f "$NOTIFY_SOCKET"
python3 - "$NOTIFY_SOCKET" "$root/log/notify.log" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
with open(sys.argv[2], "a", buffering=1) as log:
    while True:
        log.write(s.recv(4096).decode(errors="replace") + "\n")
PY
notify_pid=$!
for _ in $(seq 100); do [ -S "$NOTIFY_SOCKET" ] && break; sleep 0.05; done
trap 'kill $notify_pid 2>/dev/null || true' EXIT

# The sensor head: a simulator on a pseudo-terminal that $root/dev/ttymxc1 links to.
rm -f "$root/dev/ttymxc1"
build/bin/headsim --profile "${KESTLE_HEAD_PROFILE:-tools/headsim/profiles/framed-pm.json}" \
  --link "$root/dev/ttymxc1" --control "$root/run/headsim" --log "$root/log/headsim.log" >/dev/null &
headsim_pid=$!
for _ in $(seq 100); do [ -L "$root/dev/ttymxc1" ] && break; sleep 0.05; done
trap 'kill $notify_pid $headsim_pid 2>/dev/null || true' EXIT

echo "Device root: $root (buttons: echo 'press Up' > $root/run/buttons)"
echo "Commands the system ran: $root/log/commands.log; service-manager notices: $root/log/notify.log"
echo "Sensor head: $root/log/headsim.log (faults: echo 'fault silence on' > $root/run/headsim)"
pids=()
if [ -x build/bin/ampwell ]; then
  echo "Starting ampwell (its log also in $root/log/ampwell.log)"
  : >"$root/log/ampwell.log"
  build/bin/ampwell 2> >(tee -a "$root/log/ampwell.log" >&2) &
  pids+=($!)
  # As on the board, ampwell holds the buttons until it starts lumbra itself (the systemctl
  # stand-in only logs that); when it decides to charge only, Pwr is pressed for it.
  log=$root/log/ampwell.log
  for _ in $(seq 100); do grep -q 'Starting main loop' "$log" && break; sleep 0.05; done
  if ! grep -q 'Launching Lumbra' "$log"; then
    timeout 2 sh -c 'echo "press Pwr" >"$1"' sh "$root/run/buttons" || true
    for _ in $(seq 40); do grep -q 'Launching Lumbra' "$log" && break; sleep 0.05; done
  fi
fi
echo "Starting lumbra (the screen as a PNG, when the override asks for it: $root/LCDImage.png)"
# In the device root, where the LCD's snapshot files go.
(cd "$root" && exec "$top/build/bin/lumbra" "$@") &
pids+=($!)
stop_all() { kill "${pids[@]}" 2>/dev/null || true; }
trap 'stop_all; kill $notify_pid $headsim_pid 2>/dev/null || true' EXIT INT TERM
if [ -n "${KESTLE_RUN_SECONDS:-}" ]; then
  sleep "$KESTLE_RUN_SECONDS"
  stop_all
fi
wait "${pids[@]}" 2>/dev/null || true
