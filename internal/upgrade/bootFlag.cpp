/*
 * Reads and clears the boot loader's upgrade flag through the commander. hasFlagSetLine scans the
 * tool's combined output one line at a time for the exact set line.
 */
#include "internal/upgrade/bootFlag.hpp"

#include <string_view>

namespace upgrade {

namespace {

constexpr std::string_view kFlagName = "upgrade_available";
constexpr std::string_view kFlagSetLine = "upgrade_available=1";

// True when one line of the output is the set flag.
bool hasFlagSetLine(std::string_view output) {
  // For "x\r\nupgrade_available=1", the first line "x" fails and is cut off. The rest has no "\n",
  // so it is taken whole and matches.
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line == kFlagSetLine) {
      return true;
    }
    // Without this break, end + 1 would wrap to 0, nothing would be removed, and the loop would
    // never end.
    if (end == std::string_view::npos) {
      break;
    }
    output.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

helpers::Result<bool> CheckUpgradeAvailable(tpupgrade::OSCommander& commander) {
  const auto output = commander.RunCombinedOutput("fw_printenv", {std::string(kFlagName)});
  if (!output) {
    return helpers::Fail(helpers::Wrap(output.error(), "check if the upgrade is available"));
  }
  return hasFlagSetLine(*output);
}

helpers::Error ResetUpgradeAvailable(tpupgrade::OSCommander& commander) {
  if (helpers::Error err = commander.RunCommand("fw_setenv", {std::string(kFlagName)})) {
    return helpers::Wrap(err, "error setting upgrade available");
  }
  if (helpers::Error err = commander.RunCommand("fw_setenv", {"bootcount", "0"})) {
    return helpers::Wrap(err, "error setting bootcount available");
  }
  return {};
}

}  // namespace upgrade
