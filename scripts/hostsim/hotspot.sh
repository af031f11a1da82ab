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
# Then: the set-up page and the network list are served, a form post stores the credentials
# in the station file and redirects to the success page, and "/turnoffap/" takes the unit
# back to station mode 2 s later (the server stops, the setting reads Off).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/hostsim/session.sh
source scripts/hostsim/keys.sh

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
override="{\"Debug\": {\"SaveLcdToPNG\": true}, \"Network\": {\"WebServerPortNum\": $port}}"
new_run 180 -d debug
commands=$root/log/commands.log
base=http://127.0.0.1:$port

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
# The dialog names the passphrase; the screen description, logged at a key press (Up does
# not answer the dialog), masks it.
for _ in $(seq 5); do
  tap Up
  sleep 0.5
  grep -qF 'Password = ******** ' "$out" && break
done
wait_for 1 'Password = ******** '
if grep -qF Quellbar "$out"; then fail "the hot-spot passphrase reached the log"; fi

# The set-up page and the network list.
curl -sf "$base/" | grep -q '<form' || fail "the set-up page is not served"
curl -sf "$base/wifi-list/" | grep -qF '"Kestle Lab"' || fail "the network list is not served"
# The credentials: stored without a reload, then the success page.
answer=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' \
  --data-urlencode 'wifi-ssid=Workshop 2.4G' --data-urlencode 'password=workshop-key' \
  "$base/save/wifissid")
[ "$answer" = "302 $base/success.html" ] || fail "the credentials post answered: $answer"
grep -qF 'ssid="Workshop 2.4G"' "$root/etc/wpa_supplicant.conf" ||
  fail "the station file does not hold the network"
wait_for 5 'Update kestle Wifi password SUCCESSFUL'
if grep -qF workshop-key "$out"; then fail "the passphrase reached the log"; fi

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
