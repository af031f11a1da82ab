/*
 * Gives the text of an upgrade state, and a one-line description of a progress report built from
 * it.
 */
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"

#include <array>
#include <cstddef>

#include <fmt/format.h>

namespace tpupgrade {
namespace {

// Indexed by the enum's value, so the order must follow UpgradeState 0 to 7.
constexpr std::array<std::string_view, 8> kStateTexts = {
    "Initialising", "Initialise Fail", "UnknownState", "Connecting",
    "In Progress",  "Failed",          "Successful",   "Done"};

}  // namespace

std::string_view String(UpgradeState s) {
  const int v = static_cast<int>(s);
  // Any value cast in from outside 0..7, such as 8 or -1, lands here.
  if (v < 0 || static_cast<std::size_t>(v) >= kStateTexts.size()) {
    return "Undefined State";
  }
  return kStateTexts[static_cast<std::size_t>(v)];
}

std::string UpgradeProgress::String() const {
  return fmt::format("UpgradeType: '{}', State: '{}', Progress: {}, Info: '{}'", UpgradeType,
                     tpupgrade::String(State), Progress, Information);
}

}  // namespace tpupgrade
