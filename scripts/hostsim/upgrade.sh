#!/usr/bin/env bash
# Installs an update archive from the USB folder of the run command, with the stand-in
# installer (scripts/hostsim/seed-upgrade.sh) playing the progress on its socket:
#   Ok                 -> SensorSummary
#   the archive copied into mnt/usbmount -> detected, its description read with cpio, the
#                         question "Upgrade Detected ... New version: 1.4.0" asked
#   Ok                 -> the installer started on the other slot ("-i <archive> -e
#                         stable,bootB"), the progress screen, then the success screen
#   Ok                 -> the reboot request through the command runner, and lumbra ends
# A hostile archive name (a shell command in it) is offered as any other name would be:
# nothing runs it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/hostsim/session.sh
source scripts/hostsim/keys.sh

new_run 120 -d debug
commands=$root/log/commands.log

wait_for 600 'Changing screen to Splash (by Init)'
tap Ok
wait_for 5 'Changing screen to SensorSummary (by action.Splash)'

# The archive: a newc cpio archive whose description names the version.
work=$root/archive
mkdir -p "$work"
printf 'software =\n{\n\tversion = "1.4.0";\n\tdescription = "Kestle Base application";\n};\n' \
  >"$work/sw-description"
(cd "$work" && printf 'sw-description\n' | cpio --quiet -o -H newc >archive.swu)
archive='Kestle-1.4.0;touch${IFS}PWNED;.swu'
cp "$work/archive.swu" "$root/mnt/usbmount/$archive"

wait_for 10 'Upgrade file detected (size'
wait_for 10 'ready: version "1.4.0"'
tap Ok
wait_for 10 'Installing software upgrade'
wait_for 10 "swupdate -i $root/mnt/usbmount/$archive -e stable,bootB" "$commands"
wait_for 15 'Changing screen to UpgradeProgress (by Upgrade)'
wait_for 30 'Changing screen to UpgradeSuccess (by Upgrade)'
wait_for 5 'Successfully updated software to "1.4.0"'
tap Ok
wait_for 10 'reboot' "$commands"
wait_for 10 'Zov Application terminated.'
if find "$root" -name PWNED | grep -q .; then fail "the archive's name ran as a command"; fi
[ ! -e "$root/mnt/usbmount/$archive" ] || fail "the installed archive was not removed"

finish upgrade
