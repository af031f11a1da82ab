#!/bin/bash
# Starts the deployment of an upgrade package with the device image's update manager.
# Usage: startupgrade.sh <path of the upgrade file>
# The command is also left in updtcmd.txt in the working directory for inspection.
echo "updatemgr --deploy \"$1\"" > updtcmd.txt
updatemgr --deploy "$1"
