#!/usr/bin/env bash
# Walks the settings menu of the run command with button lines on the key FIFO and starts a
# CSV export, then finds the file in the USB folder of the device root:
#   Ok                 -> SensorSummary
#   Left held          -> Settings (the top page)
#   Down, Right        -> the Logging page
#   Up, Right          -> the "Export via USB" page (Up wraps to its last row)
#   Ok, Down, Ok       -> the file format edited from Cloud to CSV and stored
#   Up, Ok             -> "Export selected Logs": the export question
#   Ok                 -> the export runs: its start and success dialogs, a .csv file on the stick
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/hostsim/session.sh
source scripts/hostsim/keys.sh

new_run 180 -d debug

# A few readings logged before, so that today's export has rows.
open_settings 6
tap Down
tap Right
wait_for 5 '"Title":"Settings: Logging"'
tap Up
tap Right
wait_for 5 '"Title":"Settings: Export via USB"'

tap Ok
tap Down
wait_for 5 '"Selection":{"Name":"Export file format","Value":"CSV"}'
tap Ok
wait_for 5 'CONFIG EDIT: "dExportSensLogsFormat" set by user to "CSV"'

tap Up
tap Ok
wait_for 5 'Confirm Export to CSV'
tap Ok
wait_for 10 'Export success dialog: CSV'
ls "$root"/mnt/usbmount/*.csv >/dev/null 2>&1 || fail "no .csv file in $root/mnt/usbmount"

finish menu
