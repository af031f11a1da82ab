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

scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)"

root=${KESTLE_RUN_ROOT:-$top/build/device}
mkdir -p "$root"/{dev,run,etc,proc/net,mnt/user,mnt/usbmount,tmp,stand-ins,log}
export KESTLE_DEVICE_ROOT=$root

# Stand-ins for the programs the system starts: each logs its arguments and succeeds.
for prog in systemctl reboot poweroff shutdown timedatectl wpa_cli wpa_supplicant iw \
            ifconfig fw_printenv fw_setenv swupdate hv-hwid ping; do
  cat >"$root/stand-ins/$prog" <<STANDIN
#!/bin/sh
echo "\$(date '+%F %T') $prog \$*" >>"$root/log/commands.log"
exit 0
STANDIN
  chmod +x "$root/stand-ins/$prog"
done
export PATH=$root/stand-ins:$PATH

# Files the board provides.
[ -f "$root/etc/hostname" ] || echo kestle >"$root/etc/hostname"
[ -f "$root/proc/net/route" ] || printf 'Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n' >"$root/proc/net/route"
[ -p "$root/run/buttons" ] || { rm -f "$root/run/buttons"; mkfifo "$root/run/buttons"; }
[ -f "$root/mnt/user/serial" ] || echo "SOM-HOST-0001" >"$root/mnt/user/serial"
[ -f "$root/mnt/user/boxSerial.txt" ] || echo "KB-HOST-0001" >"$root/mnt/user/boxSerial.txt"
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

echo "Device root: $root (buttons: echo 'press Up' > $root/run/buttons)"
echo "Commands the system ran: $root/log/commands.log; service-manager notices: $root/log/notify.log"
pids=()
if [ -x build/bin/ampwell ]; then
  echo "Starting ampwell"
  build/bin/ampwell &
  pids+=($!)
fi
echo "Starting lumbra"
build/bin/lumbra "$@" &
pids+=($!)
stop_all() { kill "${pids[@]}" 2>/dev/null || true; }
trap 'stop_all; kill $notify_pid 2>/dev/null || true' EXIT INT TERM
if [ -n "${KESTLE_RUN_SECONDS:-}" ]; then
  sleep "$KESTLE_RUN_SECONDS"
  stop_all
fi
wait "${pids[@]}" 2>/dev/null || true
