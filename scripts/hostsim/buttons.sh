#!/usr/bin/env bash
# Drives the run command's display with button lines on the key FIFO and fails unless each
# press leads where it should, seen three ways: the "Changing screen to" line, the screen's
# "ScreenObject: " description in the debug log, and a new picture in the framebuffer (and
# in the PNG snapshot the host run's override asks for):
#   start              -> Splash
#   Ok                 -> SensorSummary
#   a line that is no button line: logged and ignored
#   Right              -> SensorAQI (the index from the simulated head's PM2.5)
#   Left               -> SensorSummary
#   Left               -> SensorDetails
#   Pwr held 4 s       -> Shutdown, then "poweroff" through the command runner, and lumbra ends
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/hostsim/session.sh
source scripts/hostsim/keys.sh

# The seeded override file has the LCD picture written as a PNG.
new_run 120 -d debug

# The run command builds first when it has to: allow for that.
wait_for 600 'Changing screen to Splash (by Init)'
wait_for 5 'ScreenObject: {"Generic":{"Title":"Splash"}}'
splash=$(fb_hash)
[ "$splash" != blank ] || fail "nothing drawn into the framebuffer"
# The snapshot is encoded and written after the framebuffer is drawn: give it a while.
python3 - "$root/LCDImage.png" <<'PY' || fail "no 240x320 PNG snapshot in the device root"
import struct, sys, time
deadline = time.monotonic() + 10
while True:
    try:
        with open(sys.argv[1], "rb") as f:
            head = f.read(24)
    except FileNotFoundError:
        head = b""
    if head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (240, 320):
        break
    if time.monotonic() > deadline:
        sys.exit(1)
    time.sleep(0.1)
PY

tap Ok
shows SensorSummary action.Splash 'ScreenObject: {"Sensor":' "$splash"
summary=$shown

send "not a button line" || fail "nobody reads the key FIFO"
wait_for 5 'not a button line'

tap Right
shows SensorAQI action.SensorScroll '"Title":"SensorAQI"' "$summary"
tap Left
wait_for 5 'Changing screen to SensorSummary (by action.SensorScroll)'

tap Left
shows SensorDetails action.SensorScroll '"Title":"SensorDetails"' "$summary"

press Pwr
wait_for 8 'Changing screen to Shutdown (by Powerdown)'
wait_for 5 'ScreenObject: {"Generic":{"Title":"Shutdown"}}'
# lumbra may be gone by now: nobody needs to read this release.
send "release Pwr" || true
wait_for 10 'poweroff' "$root/log/commands.log"
wait_for 10 'Zov Application terminated.'

finish buttons
