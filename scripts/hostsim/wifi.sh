#!/usr/bin/env bash
# Joins a Wi-Fi network from the settings menu of the run command, with button lines on the
# key FIFO, against the Wi-Fi stand-ins (scripts/hostsim/seed-wifi.sh):
#   Ok                 -> SensorSummary
#   Left held          -> Settings (the top page)
#   Down, Down, Right  -> the Wi-Fi page
#   Ok, Down, Ok       -> "Wi-Fi Enabled" edited from Off to On: the station's services start
#   Down, Right        -> the network page: the scan's networks, strongest first, one per
#                         name
#   Down, Up, Ok       -> the password keyboard for "Kestle Lab"
#   Ok x8              -> "11111111" typed (the description shows it masked)
#   Up, Left, Ok       -> Submit: WiFiConnecting, then WifiSuccess once the link is up
# The station file already holds "Workshop 2.4G" at priority 10, as a file from a stick may:
# the station (which joins the network wpa_supplicant prefers) must join the one saved.
# Then the station file holds both networks, the saved one above, is readable by its owner
# only, and the passphrase reached neither the log nor a screen description. Last, a station
# file copied to the USB folder replaces it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/hostsim/session.sh
source scripts/hostsim/keys.sh

new_run 180 -d debug

open_settings
# The device root is seeded by now; the station file is read at the first save.
station=$root/etc/wpa_supplicant.conf
printf 'network={\n\tssid="Workshop 2.4G"\n\tpsk="workshop-key"\n\tkey_mgmt=WPA-PSK\n\tpriority=10\n}\n' \
  >"$station"
chmod 600 "$station"
wifi_on

tap Down
tap Right
wait_for 5 '"Title":"Settings: Wi-Fi Networks"'
# The page entry starts the scan; its rows replace "Scanning..." when it ends (the
# description is written after a button press).
wait_for 10 'wpa_cli scan_results' "$root/log/commands.log"
sleep 1
tap Down
wait_for 5 '"Selection":{"Name":"Workshop 2.4G"},"Items":[{"Name":"Kestle Lab"},{"Name":"Workshop 2.4G"},{"Name":"Café Guest"},{"Name":"Warehouse"}]'
tap Up
wait_for 5 '"Selection":{"Name":"Kestle Lab"}'

tap Ok
wait_for 5 'Changing screen to KeyboardEdit (by DoKeyboard)'
for _ in 1 2 3 4 5 6 7 8; do tap Ok; done
wait_for 5 '"input":"********"'
tap Up
tap Left
tap Ok
wait_for 5 'Changing screen to WiFiConnecting (by DoKeyboard)'
wait_for 30 'Changing screen to WifiSuccess (by wifi)'
wait_for 5 'wpa_cli -i wlan0 reconfigure' "$root/log/commands.log"

grep -qF 'ssid="Kestle Lab"' "$station" || fail "the station file does not hold the network"
grep -A2 -F 'ssid="Kestle Lab"' "$station" | grep -qx $'\tpriority=11' ||
  fail "the saved network is not above the kept one"
grep -A3 -F 'ssid="Workshop 2.4G"' "$station" | grep -qx $'\tpriority=10' ||
  fail "the kept network lost its priority"
[ "$(stat -c %a "$station")" = 600 ] || fail "the station file is readable by others"
if grep -qF 11111111 "$out"; then fail "the passphrase reached the log"; fi

# A station file written on the USB stick (with CRLF line ends) replaces it and is applied.
printf 'network={\r\n\tssid="Workshop 2.4G"\r\n\tpsk="workshop-key"\r\n}\r\n' \
  >"$root/mnt/usbmount/wpa_supplicant.conf"
for _ in $(seq 100); do
  grep -qF 'ssid="Workshop 2.4G"' "$station" && break
  sleep 0.1
done
grep -qF 'ssid="Workshop 2.4G"' "$station" || fail "the USB station file was not taken"
if grep -q $'\r' "$station"; then fail "the USB station file kept its CR characters"; fi
for _ in $(seq 50); do
  [ "$(grep -c 'wpa_cli -i wlan0 reconfigure' "$root/log/commands.log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c 'wpa_cli -i wlan0 reconfigure' "$root/log/commands.log")" -ge 2 ] ||
  fail "the USB station file was not applied"

finish wifi
