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

root=$(mktemp -d)
out=$root/run.out
mkdir -p "$root/mnt/user"
printf '{"Debug": {"SaveLcdToPNG": true}}\n' >"$root/mnt/user/zovoverride.json"
start_run "$root" 120 "$out" -d debug

fail() {
  echo "buttons: $*"
  echo "---- last lines of the run's output"
  tail -40 "$out" || true
  pkill -TERM -s "$run_sid" 2>/dev/null || true
  leftovers >/dev/null || true
  echo "kept for a look: $root"
  exit 1
}
# wait_for <seconds> <fixed text> [file]: until the file holds the text.
wait_for() {
  local file=${3:-$out}
  for _ in $(seq $(($1 * 10))); do
    grep -qF -- "$2" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no \"$2\" within $1 s"
}
# send <line>: writes a line to the key FIFO. Opening a FIFO waits for its reader, so the
# write gives up after 5 s (lumbra may already have stopped reading).
send() { timeout 5 bash -c 'echo "$1" >"$2"' _ "$1" "$root/run/buttons"; }
press() { send "press $1" || fail "nobody reads the key FIFO (press $1)"; }
release() { send "release $1" || fail "nobody reads the key FIFO (release $1)"; }
# The framebuffer's content once the next refresh has drawn it.
fb_hash() {
  sleep 1.2
  python3 - "$root/dev/fb0" <<'PY'
import hashlib, sys
data = open(sys.argv[1], "rb").read()
print(hashlib.sha1(data).hexdigest() if any(data) else "blank")
PY
}

# The run command builds first when it has to: allow for that.
wait_for 600 'Changing screen to Splash (by Init)'
wait_for 5 'ScreenObject: {"Generic":{"Title":"Splash"}}'
splash=$(fb_hash)
[ "$splash" != blank ] || fail "nothing drawn into the framebuffer"
python3 - "$root/LCDImage.png" <<'PY' || fail "no 240x320 PNG snapshot in the device root"
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (240, 320)
PY

# shows <screen> <by> <description text> <picture before>: the switch to the screen is
# logged, then its description, and the framebuffer holds a new picture (its hash in $shown).
shows() {
  wait_for 5 "Changing screen to $1 (by $2)"
  wait_for 5 "$3"
  shown=$(fb_hash)
  [ "$shown" != "$4" ] || fail "the framebuffer still shows the screen before $1"
}
tap() {
  press "$1"
  release "$1"
}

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

pkill -TERM -s "$run_sid" 2>/dev/null || true
wait "$run_sid" 2>/dev/null || true
leftovers || fail "the run left processes behind"
rm -rf "$root"
echo "buttons: passed"
