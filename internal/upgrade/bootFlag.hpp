// The boot loader's upgrade flag. After a software upgrade the boot loader's environment
// holds "upgrade_available" (and the boot counter "bootcount"); the display reads the flag
// when the user leaves the splash screen, and clears it with the counter when the user
// acknowledges the upgrade-boot screen. Both run the environment tools "fw_printenv" and
// "fw_setenv" through the given commander and wait for them.
//
// Threads: called on the UI thread's button handling; nothing here keeps state.
#pragma once

#include "internal/upgrade/tpupgrade/tpupgrade.hpp"
#include "vorrel/helpers/errors.hpp"

namespace upgrade {

// Runs "fw_printenv upgrade_available". The flag is set when a line of the output, its line
// end ("\n", "\r\n") taken off, is exactly "upgrade_available=1"; any other output (the value
// 0 or 10, a message that the variable is not defined, nothing) is a flag that is not set.
// A failed tool: false and "check if the upgrade is available: <cause>".
helpers::Result<bool> CheckUpgradeAvailable(tpupgrade::OSCommander& commander);

// Runs "fw_setenv upgrade_available" (a name without a value removes the variable), then
// "fw_setenv bootcount 0". The first failure ends it: "error setting upgrade available:
// <cause>" (the counter is not touched) or "error setting bootcount available: <cause>".
helpers::Error ResetUpgradeAvailable(tpupgrade::OSCommander& commander);

}  // namespace upgrade
