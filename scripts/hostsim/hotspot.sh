#!/usr/bin/env bash
# Switches the hot-spot on from the settings menu of the run command and gives the unit
# station credentials through the set-up web server, as a phone on the hot-spot would, with
# curl on 127.0.0.1 (the override file puts the server on a free port):
#   Ok, Left held      -> Settings
#   Down, Down, Right  -> the Wi-Fi page
#   Ok, Down, Ok       -> "Wi-Fi Enabled" On (the Hot-Spot row appears)
#   Down, Down         -> "Hot-Spot"
#   Ok, Down, Ok       -> "Hot-Spot" On: the web server, the DHCP switch and the access point,
#                         then the dialog with the passphrase (masked in the log)
# Then: the set-up page and the network list are served, form posts store the credentials
# in the station file and redirect to the success page, and "/turnoffap/" takes the unit
# back to station mode 2 s later (the server stops, the setting reads Off).
# The hot-spot passphrase (from the override file) and the first credentials posted hold a
# double quote and then a "#", which would start a comment in a quoted value: Debian's
# wpa_supplicant itself must read the hot-spot file and the station file, with the key
# wpa_passphrase derives for the posted network.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/hostsim/session.sh
source scripts/hostsim/keys.sh

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
override="{\"Debug\": {\"SaveLcdToPNG\": true}, \"Network\": {\"WebServerPortNum\": $port, \"AccessPointPassword\": \"Quell\\\"bar #1\"}}"
new_run 180 -d debug
commands=$root/log/commands.log
base=http://127.0.0.1:$port

tool=/usr/sbin/wpa_supplicant
[ -x "$tool" ] || fail "wpa_supplicant is not installed (Debian package wpasupplicant)"
# tool_reads <file>: wpa_supplicant's debugging output of reading the file, with its keys, in
# $root/tool.out; fails unless it reads the file whole.
tool_reads() {
  "$tool" -dd -K -c "$1" -i kestlenone0 -D nl80211 >"$root/tool.out" 2>&1 || true
  grep -q 'Successfully initialized' "$root/tool.out" &&
    ! grep -q 'Failed to read or parse configuration' "$root/tool.out"
}

open_settings
wifi_on
tap Down
tap Down
wait_for 5 '"Selection":{"Name":"Hot-Spot","Value":"Off"}'
tap Ok
tap Down
tap Ok
wait_for 5 'CONFIG EDIT: "tWifiAccessPoint" set by user to "On"'
wait_for 10 'WiFi WebServer: Start'
wait_for 10 'systemctl start dhcpd' "$commands"
wait_for 10 "ifconfig wlan0 192.168.65.1 netmask 255.255.255.0" "$commands"
wait_for 10 'wpa_supplicant -B -i wlan0 -c' "$commands"
ap_file=$(sed -n 's/.*wpa_supplicant -B -i wlan0 -c \(.*\) -D nl80211$/\1/p' "$commands" | tail -1)
tool_reads "$ap_file" || fail "wpa_supplicant does not read the hot-spot file"
grep -q '^PSK - hexdump(len=32)' "$root/tool.out" ||
  fail "the hot-spot file holds no key for its passphrase"
# The dialog names the passphrase; the screen description, logged at a key press (Up does
# not answer the dialog), masks it.
for _ in $(seq 5); do
  tap Up
  sleep 0.5
  grep -qF 'Password = ******** ' "$out" && break
done
wait_for 1 'Password = ******** '
if grep -qF Quell "$out"; then fail "the hot-spot passphrase reached the log"; fi

# The set-up page and the network list.
curl -sf "$base/" | grep -q '<form' || fail "the set-up page is not served"
curl -sf "$base/wifi-list/" | grep -qF '"Kestle Lab"' || fail "the network list is not served"
# Credentials a quoted value would cut short: the station file holds the key that
# wpa_passphrase derives for them.
answer=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' \
  --data-urlencode 'wifi-ssid=Joe"s #1 Cafe' --data-urlencode 'password=pa"ss #word1' \
  "$base/save/wifissid")
[ "$answer" = "302 $base/success.html" ] || fail "the credentials post answered: $answer"
key=$(wpa_passphrase 'Joe"s #1 Cafe' 'pa"ss #word1' | sed -n 's/^\tpsk=//p')
tool_reads "$root/etc/wpa_supplicant.conf" || fail "wpa_supplicant does not read the station file"
read_key=$(sed -n 's/^PSK - hexdump(len=32): //p' "$root/tool.out" | head -1 | tr -d ' ')
[ -n "$key" ] && [ "$read_key" = "$key" ] ||
  fail "wpa_supplicant reads the posted network with another key ($read_key, not $key)"
# The credentials: stored without a reload, then the success page.
answer=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' \
  --data-urlencode 'wifi-ssid=Workshop 2.4G' --data-urlencode 'password=workshop-key' \
  "$base/save/wifissid")
[ "$answer" = "302 $base/success.html" ] || fail "the credentials post answered: $answer"
grep -qF 'ssid="Workshop 2.4G"' "$root/etc/wpa_supplicant.conf" ||
  fail "the station file does not hold the network"
tool_reads "$root/etc/wpa_supplicant.conf" || fail "wpa_supplicant does not read the station file"
[ "$(grep -c 'start of a new network block' "$root/tool.out")" = 2 ] ||
  fail "wpa_supplicant does not read both networks of the station file"
wait_for 5 'Update kestle Wifi password SUCCESSFUL'
for secret in workshop-key 'pa"ss'; do
  if grep -qF "$secret" "$out"; then fail "the passphrase reached the log"; fi
done

# The turn-off: back to station mode after 2 s.
answer=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "$base/turnoffap/")
[ "$answer" = "302 $base/close.html" ] || fail "the turn-off answered: $answer"
wait_for 10 'wpa_cli terminate' "$commands"
wait_for 10 'systemctl restart wpa_supplicant' "$commands"
wait_for 10 'CONFIG EDIT: "tWifiAccessPoint" set by user to "Off"'
for _ in $(seq 50); do
  curl -s -o /dev/null "$base/" || break
  sleep 0.1
done
if curl -s -o /dev/null "$base/"; then fail "the web server still answers"; fi

finish hotspot
