#!/usr/bin/env bash
# Writes the stand-ins of the upgrade tools into a seeded device root:
#   fw_printenv  the boot environment: the running slot is A (bootpart=1, rootpart=5), the
#                boot loader's version, and upgrade_available unset;
#   swupdate     the installer: "-e stable,uboot" answers a written boot loader; otherwise it
#                plays a short install on the progress socket tmp/swupdateprog (connecting,
#                two steps in 10 % strides, success, done) and ends.
# Both log their arguments to log/commands.log.
#   seed-upgrade.sh <device root>
set -euo pipefail
root=$1
mkdir -p "$root/stand-ins" "$root/log" "$root/tmp"

cat >"$root/stand-ins/fw_printenv" <<EOF
#!/bin/sh
echo "\$(date '+%F %T') fw_printenv \$*" >>"$root/log/commands.log"
case "\$1" in
  uboot-version) echo "uboot-version=2024.04-host" ;;
  bootpart) echo "bootpart=1" ;;
  rootpart) echo "rootpart=5" ;;
  *) echo "\$1=" ;;
esac
exit 0
EOF

cat >"$root/stand-ins/swupdate" <<EOF
#!/usr/bin/env python3
root = "$root"
EOF
cat >>"$root/stand-ins/swupdate" <<'EOF'
import os
import socket
import struct
import sys
import time

with open(os.path.join(root, "log/commands.log"), "a") as log:
    log.write(time.strftime("%Y-%m-%d %H:%M:%S") + " swupdate " + " ".join(sys.argv[1:]) + "\n")

if "stable,uboot" in sys.argv:
    print("Software updated successfully")
    sys.exit(0)


def message(status, steps=0, step=0, percent=0, info=b""):
    return struct.pack("<III4xQIII256s64sII2048s4x", 0, status, 0, 0, steps, step, percent,
                       b"rootfs.ext4.gz", b"raw", 0, len(info), info)


path = os.path.join(root, "tmp/swupdateprog")
if os.path.exists(path):
    os.remove(path)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(1)
server.settimeout(60)
try:
    conn, _ = server.accept()
except socket.timeout:
    sys.exit(1)
with conn:
    conn.sendall(message(0))
    for step in (1, 2):
        for percent in range(0, 101, 10):
            conn.sendall(message(2, 2, step, percent))
            time.sleep(0.1)
    conn.sendall(message(3, 2, 2, 100, b"SWUPDATE successful !"))
    time.sleep(0.5)
    conn.sendall(message(6, 2, 2, 100))
server.close()
os.remove(path)
EOF
chmod +x "$root/stand-ins/fw_printenv" "$root/stand-ins/swupdate"
