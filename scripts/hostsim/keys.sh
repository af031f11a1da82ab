# Sourced by the host-run checks that drive the display with button lines on the key FIFO.
# Expects $root (the device root), $out (the run's output) and $run_sid (start_run).
#   fail <text>                       prints the run's last lines, stops the run, exits 1
#   wait_for <seconds> <text> [file]  until the file (default: the run's output) holds the text
#   send <line>, press/release/tap <button>, hold <button> <seconds>
#   fb_hash                           the framebuffer's content once the next refresh drew it
#   shows <screen> <by> <text> <hash> the switch, the description text and a new picture
#   open_settings [seconds before Ok]  Ok on the splash, then Left held: the Settings page
#   wifi_on                           from the Settings page: the Wi-Fi page, Wi-Fi switched on
#   finish <name>                     stops the run, checks it left nothing, prints a pass

fail() {
  echo "$(basename "$0" .sh): $*"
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

# hold <button> <seconds>: a long press.
hold() {
  press "$1"
  sleep "$2"
  release "$1"
}

# open_settings [seconds]: from the splash (after the given pause, for readings to arrive)
# Ok to the sensor summary, then Left held to the top page of the settings menu.
open_settings() {
  # The run command builds first when it has to: allow for that.
  wait_for 600 'Changing screen to Splash (by Init)'
  sleep "${1:-0}"
  tap Ok
  wait_for 5 'Changing screen to SensorSummary (by action.Splash)'
  hold Left 2
  wait_for 5 'Changing screen to Settings (by Left longPush)'
  wait_for 5 '"Menu":{"Title":"Settings"'
}

# wifi_on: from the top page of the settings menu to the Wi-Fi page, where "Wi-Fi Enabled" is
# edited from Off to On and stored; the station's services start. The row stays selected.
wifi_on() {
  tap Down
  tap Down
  tap Right
  wait_for 5 '"Title":"Settings: Wi-Fi"'
  tap Ok
  tap Down
  wait_for 5 '"Selection":{"Name":"Wi-Fi Enabled","Value":"On"}'
  tap Ok
  wait_for 5 'CONFIG EDIT: "dWifiEnabled" set by user to "On"'
  wait_for 10 'systemctl start wpa_supplicant' "$root/log/commands.log"
}

# finish <name>: stops the run, fails when it left processes, removes the device root.
finish() {
  pkill -TERM -s "$run_sid" 2>/dev/null || true
  wait "$run_sid" 2>/dev/null || true
  leftovers || fail "the run left processes behind"
  rm -rf "$root"
  echo "$1: passed"
}
