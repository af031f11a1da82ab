#!/usr/bin/env bash
# Runs the run command against a hostile sensor head and hostile files, and fails when any
# line of the log or any screen description holds a control character (other than the tab
# and the line feeds that end lines) or begins with a forged prefix. The head
# (tools/headsim/profiles/hostile.json) puts ESC, CR, LF, BEL, DEL and U+009B into its
# serial, names and channel names; the override file and the module serial file carry them
# too. Two runs on one device root:
#   1. -d trace -c cCihfaz (every debug letter, so no screen descriptions), and a walk by
#      button lines that writes a custom factor for the hostile channel and picks it for the
#      analogue output:
#        Ok, Left held          -> Settings (the top page)
#        Down x5, Right         -> the Calibrate page
#        Down x2, Right         -> the Span Calibration page: PM2.5, PM10, the hostile channel
#        Down x2, Ok, Up, Ok    -> its factor edited from 1.000 to 2.000 and written to the head
#        Left x2, Down, Right   -> the Analog Output page
#        Down, Ok, Down, Ok     -> "Output Channel" edited from None to the hostile channel
#   2. -d trace, the letters from the override file (hostile, without "h"), so that the
#      screens are described: the sensor summary and the Analog Output page, which shows
#      the channel picked in run 1.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/hostsim/session.sh
source scripts/hostsim/keys.sh

export KESTLE_HEAD_PROFILE=tools/headsim/profiles/hostile.json
root=$(mktemp -d)
mkdir -p "$root/mnt/user"
# The override file: hostile debug letters and hot-spot address.
overrideFile() {
  printf '{"Debug": {"SaveLcdToPNG": true, "Conditional": "%s\\u001b[2J\\r\\nFORGED level=error msg=x"},
 "Network": {"AccessPointIP": "192.168.65.1\\u001b[31m\\r\\u009b"}}\n' "$1" \
    >"$root/mnt/user/zovoverride.json"
}
overrideFile cCihfaz
printf 'SOM\033[2J\r\nFORGED level=error msg=som\177\302\233\n' >"$root/mnt/user/serial"

# The hostile channel's names as the log writes them (escaped) and as a screen description
# does (JSON).
raw='PM\x7f\u009b[31m\x1b[2J\r\nFORGED level=error msg=x\a'
shown='PM\x7f\u009b\x1b[2J\r\nFORGED level=error msg=y'
shownJSON='PM\u007f\u009b\u001b[2J\r\nFORGED level=error msg=y'

# Run 1: every letter on, the walk.
out=$root/run1.out
start_run "$root" 120 "$out" -d trace -c cCihfaz
wait_for 600 'Changing screen to Splash (by Init)'
wait_for 10 'Sensor information:'
sleep 2
tap Ok
wait_for 5 'Changing screen to SensorSummary (by action.Splash)'
hold Left 2
wait_for 5 'Changing screen to Settings (by Left longPush)'
for key in Down Down Down Down Down Right Down Down Right Down Down Ok; do tap "$key"; done
wait_for 5 "Menu ENTER on item: Span Calibration:$shown"
tap Up
tap Ok
wait_for 5 "Writing HEAD Custom-Factor for channel $raw = 2.000"
for key in Left Left Down Right Down Ok; do tap "$key"; done
wait_for 5 'Menu ENTER on item: Analog Output:Output Channel'
tap Down
tap Ok
wait_for 5 "CONFIG EDIT: \"dAnalogChannel\" set by user to \"$shown\""
wait_for 5 "[a]Analog-Out update, monitor chan \"$shown\""
pkill -TERM -s "$run_sid" 2>/dev/null || true
wait "$run_sid" 2>/dev/null || true
leftovers || fail "the first run left processes behind"

# Run 2: the letters of the override file, without "h".
overrideFile cCifaz
out=$root/run2.out
start_run "$root" 120 "$out" -d trace
wait_for 600 'conditional: "cCifaz\x1b[2J\r\nFORGED level=error msg=x"'
wait_for 10 'Sensor information:'
open_settings 1
wait_for 5 "\"Channels\":{\"$shownJSON\""
for key in Down Down Down Down Down Down Right; do tap "$key"; done
wait_for 5 "{\"Name\":\"Output Channel\",\"Value\":\"$shownJSON\"}"
pkill -TERM -s "$run_sid" 2>/dev/null || true
wait "$run_sid" 2>/dev/null || true
leftovers || fail "the second run left processes behind"

# Every line of both runs (lumbra's and ampwell's standard error) and of ampwell's own log.
python3 - "$root/run1.out" "$root/run2.out" "$root/log/ampwell.log" <<'PY' || fail "control characters or forged lines in the log"
import json, sys

bad = 0
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    for n, raw in enumerate(lines, 1):
        # Invalid UTF-8 bytes read as U+DC80 to U+DCFF: a lone 0x80 to 0x9F is U+DC80 to U+DC9F.
        text = raw.decode("utf-8", "surrogateescape")
        found = [c for c in text if (ord(c) < 0x20 and c != "\t") or 0x7F <= ord(c) <= 0x9F
                 or 0xDC80 <= ord(c) <= 0xDC9F]
        if found or text.startswith("FORGED"):
            print(f"{path}:{n}: {raw[:160]!r}")
            bad += 1
        at = text.find("ScreenObject: ")
        if at >= 0:
            try:
                json.loads(text[at + len("ScreenObject: "):])
            except ValueError as e:
                print(f"{path}:{n}: the screen description is not JSON: {e}")
                bad += 1
sys.exit(1 if bad else 0)
PY
grep -qF ' - AccessPoint IP = 192.168.65.1\x1b[31m\r\u009b' "$root/run1.out" ||
  fail "the configuration dump does not show the hot-spot address escaped"
grep -qF 'SOM Serial Number SOM\x1b[2J\r\nFORGED level=error msg=som\x7f\u009b' "$root/run1.out" ||
  fail "the start banner does not show the module serial escaped"

finish hostile
