#!/usr/bin/env bash
# Writes the stand-ins of the Wi-Fi tools into a seeded device root: systemctl, wpa_cli and
# iw play a station that sees a few networks and joins the one in the station file.
#   seed-wifi.sh <device root>
#
# The simulated air:
#   Kestle Lab -48 dBm, Workshop 2.4G -61 dBm, Café Guest -70 dBm (listed twice, the weaker
#   one is dropped), Warehouse -88 dBm (too far: never joins).
# "systemctl start wpa_supplicant" (or restart) switches the station on and "stop" off; on,
# the station joins the network of etc/wpa_supplicant.conf that wpa_supplicant prefers among
# those in range (the highest priority, the first of equal ones; quoted SSIDs only) 3 s after
# the start or after "wpa_cli -i wlan0 reconfigure", whatever the passphrase (the link is
# down meanwhile).
# State lives in run/wifi. Every call but the link polls is logged to log/commands.log.
set -euo pipefail
root=$1
mkdir -p "$root/stand-ins" "$root/run/wifi" "$root/log"

# write <name>: the stand-in's body from standard input, after a header naming the root.
write() {
  {
    echo '#!/bin/sh'
    printf "root='%s'\n" "$root"
    echo 'log() { echo "$(date "+%F %T") $*" >>"$root/log/commands.log"; }'
    cat
  } >"$root/stand-ins/$1"
  chmod +x "$root/stand-ins/$1"
}

write systemctl <<'EOF'
log systemctl "$@"
case "$1 $2" in
  "start wpa_supplicant" | "restart wpa_supplicant")
    date +%s >"$root/run/wifi/since"
    : >"$root/run/wifi/running"
    ;;
  "stop wpa_supplicant") rm -f "$root/run/wifi/running" ;;
esac
exit 0
EOF

write wpa_cli <<'EOF'
log wpa_cli "$@"
case "$*" in
  scan_results)
    printf 'bssid / frequency / signal level / flags / ssid\n'
    printf '02:4b:53:00:00:01\t2437\t-48\t[WPA2-PSK-CCMP][ESS]\tKestle Lab\n'
    printf '02:4b:53:00:00:02\t2412\t-61\t[WPA2-PSK-CCMP][ESS]\tWorkshop 2.4G\n'
    printf '02:4b:53:00:00:03\t5180\t-70\t[WPA2-PSK-CCMP][ESS]\tCaf\\xc3\\xa9 Guest\n'
    printf '02:4b:53:00:00:04\t2462\t-79\t[WPA2-PSK-CCMP][ESS]\tCaf\\xc3\\xa9 Guest\n'
    printf '02:4b:53:00:00:05\t2462\t-88\t[WPA2-PSK-CCMP][ESS]\tWarehouse\n'
    ;;
  *reconfigure) date +%s >"$root/run/wifi/since"; echo OK ;;
esac
exit 0
EOF

write iw <<'EOF'
# The SSID the station is associated with, as iw prints it; empty when none.
joined() {
  [ -e "$root/run/wifi/running" ] || return 0
  since=$(cat "$root/run/wifi/since" 2>/dev/null || echo 0)
  [ $(($(date +%s) - since)) -ge 3 ] || return 0
  ssid=$(awk '
    /^[[:space:]]*network=\{/ { s = ""; p = 0; next }
    /^[[:space:]]*ssid="/ { s = $0; sub(/^[[:space:]]*ssid="/, "", s); sub(/"[[:space:]]*$/, "", s) }
    /^[[:space:]]*priority=/ { v = $0; sub(/^[[:space:]]*priority=/, "", v); p = v + 0 }
    /^[[:space:]]*}/ {
      if ((s == "Kestle Lab" || s == "Workshop 2.4G" || s == "Café Guest") && (!found || p > best)) {
        found = 1; best = p; joined = s
      }
    }
    END { printf "%s", joined }' "$root/etc/wpa_supplicant.conf" 2>/dev/null)
  case "$ssid" in
    "Café Guest") printf '%s' 'Caf\xc3\xa9 Guest' ;;
    *) printf '%s' "$ssid" ;;
  esac
}
case "$*" in
  "dev")
    ssid=$(joined)
    printf 'phy#0\n\tInterface wlan0\n\t\tifindex 3\n\t\twdev 0x1\n\t\taddr 02:00:00:4b:00:01\n'
    [ -z "$ssid" ] || printf '\t\tssid %s\n' "$ssid"
    printf '\t\ttype managed\n'
    ;;
  "dev wlan0 link")
    ssid=$(joined)
    if [ -z "$ssid" ]; then
      echo "Not connected."
    else
      printf 'Connected to 02:4b:53:00:00:01 (on wlan0)\n\tSSID: %s\n\tfreq: 2437\n' "$ssid"
      printf '\tsignal: -52 dBm\n\ttx bitrate: 72.2 MBit/s\n'
    fi
    ;;
  "wlan0 station dump")
    [ -z "$(joined)" ] ||
      printf 'Station 02:4b:53:00:00:01 (on wlan0)\n\tsignal:  \t-52 dBm\n\tauthorized:\tyes\n\tauthenticated:\tyes\n\tassociated:\tyes\n'
    ;;
  *) log iw "$@" ;;
esac
exit 0
EOF
