#!/usr/bin/env bash
# Seeds a device-root tree with the files the board's kernel would provide, with plausible
# values, and writes the stand-in programs the system starts (they log their arguments to
# log/commands.log and answer what the board's tools would). Existing files are kept, so a
# tree can be edited between runs (for example the battery voltage).
#   seed-device.sh <device root>
set -euo pipefail
root=$1
mkdir -p "$root"/{dev,run,etc,proc/net,mnt/user,mnt/usbmount,tmp,stand-ins,log}

seed() {  # seed <path under root> <content>
  local path=$root$1
  mkdir -p "$(dirname "$path")"
  [ -e "$path" ] || printf '%s\n' "$2" >"$path"
}

# Identity and network.
seed /etc/hostname kestle
seed /etc/sw-versions "rootfs 1.0.0-host"
seed /mnt/user/serial SOM-HOST-0001
seed /mnt/user/boxSerial.txt KB-HOST-0001
[ -e "$root/proc/net/route" ] || printf 'Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\nwlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n' >"$root/proc/net/route"

# The charger's I2C bus: a plain file, each write appended as one line of hex bytes.
[ -e "$root/dev/i2c-3" ] || : >"$root/dev/i2c-3"

# The override file of a host run: the LCD also writes its picture to LCDImage.png in the
# working directory (the device root), refreshed every second.
seed /mnt/user/zovoverride.json '{"Debug": {"SaveLcdToPNG": true}}'

# LCD: a plain-file framebuffer (240x320, 16 bits) and the backlight.
[ -e "$root/dev/fb0" ] || head -c 153600 /dev/zero >"$root/dev/fb0"
seed /sys/class/backlight/lcd-backlight/brightness 0

# Fuel gauge and supplies.
fg=/sys/class/power_supply/bq34z100-0
seed $fg/present 1
seed $fg/type Battery
seed $fg/status Discharging
seed $fg/health Good
seed $fg/capacity 76
seed $fg/capacity_level Normal
seed $fg/current_now -350000
seed $fg/voltage_now 11650000
seed $fg/power_avg 4100000
seed $fg/time_to_empty_now 21600
seed $fg/time_to_full_now 0
seed $fg/temp 245
seed $fg/charge_now 4200000
seed $fg/charge_full 5600000
seed $fg/charge_full_design 6000000
seed $fg/cycle_count 12
# The USB-C power file holds its two numbers without a line end, as the kernel writes it
# (a tree seeded with one is mended); change it with printf '%s' "1500 9000" > ...
typec=$root/sys/class/typec/port0/device/typec_power
seed /sys/class/typec/port0/device/typec_power "3000 5000"
printf '%s' "$(cat "$typec")" >"$typec"
seed /sys/devices/platform/switch-sensor-head-supply/state 0
seed /sys/devices/platform/switch-12v-sensor/state 0
seed /sys/devices/platform/soc@0/32c00000.bus/32e40000.usb/ci_hdrc.0/udc/ci_hdrc.0/state "not attached"
seed "/sys/bus/iio/devices/iio:device0/out_voltage0_raw" 0
seed /sys/class/thermal/thermal_zone0/temp 41000
seed /sys/class/thermal/thermal_zone1/temp 39000

# PWM chips: the buzzer (chip 0) and the charge LED (chip 2).
for chip in 0 2; do
  seed /sys/class/pwm/pwmchip$chip/export ""
  seed /sys/class/pwm/pwmchip$chip/pwm0/period 0
  seed /sys/class/pwm/pwmchip$chip/pwm0/duty_cycle 0
  seed /sys/class/pwm/pwmchip$chip/pwm0/enable 0
  seed /sys/class/pwm/pwmchip$chip/pwm0/polarity normal
done
for led in led-red led-green led-blue; do
  seed /sys/class/leds/$led/brightness 0
  seed /sys/class/leds/$led/trigger none
done

# Buttons: key presses come from this FIFO ("press Up", "release Up").
[ -p "$root/run/buttons" ] || { rm -f "$root/run/buttons"; mkfifo "$root/run/buttons"; }

# Stand-ins for the programs the system starts.
standin() {  # standin <name> <shell body printing the answer>
  cat >"$root/stand-ins/$1" <<STANDIN
#!/bin/sh
echo "\$(date '+%F %T') $1 \$*" >>"$root/log/commands.log"
$2
exit 0
STANDIN
  chmod +x "$root/stand-ins/$1"
}
for prog in reboot poweroff shutdown wpa_supplicant ifconfig fw_setenv ping; do
  standin "$prog" ""
done
standin hv-hwid 'echo 3'
standin timedatectl 'case "$1" in
  show) echo "Timezone=UTC"; echo "LocalRTC=no";;
  list-timezones) printf "%s\n" Africa/Johannesburg America/New_York Asia/Kolkata Australia/Sydney Europe/London Pacific/Auckland UTC;;
esac'

# The Wi-Fi tools (systemctl among them: it switches the station).
"$(dirname "$0")/seed-wifi.sh" "$root"

# The installer and the boot environment.
"$(dirname "$0")/seed-upgrade.sh" "$root"
