// The settings menu: the fixed table of items, the page hints, the default value of every
// user setting and the option list of every setting the user picks from.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"

namespace config {

// The 63 items in order with the computed texts and defaults (the logging interval default
// from the configured DefLogInterval, the auto-dim default from the third configured
// auto-dim choice), and the page hints.
tpconfig::MenuConfig BuildMenuConfig(const std::string& defLogInterval);

struct MenuDefaults {
  std::map<std::string, std::string> valueDefaults;  // purpose → default text
  std::vector<std::string> stateKeys;                // purposes whose value is computed
};

// Walks the table: every item with a value gives its purpose a default (the first one
// wins; a different later one is warned about) or, when it is a state item, a state key.
MenuDefaults BuildValueDefaults(const std::vector<tpmenu::PageItemCfg>& table, dbg::Logger& logger);

// The static option lists, keyed by setting; the auto-dim texts follow the configured
// auto-dim minutes.
std::map<std::string, tpmenu::SettingOptInfo> BuildSettingOptions();

}  // namespace config
