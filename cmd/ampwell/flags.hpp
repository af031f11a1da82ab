// The charging program's command line and start-up banner.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/debug/dbg/logger.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/flags.hpp"

namespace ampwell {

// How often the charger is controlled.
inline constexpr helpers::Duration kControlInterval = std::chrono::seconds(10);

struct Flags {
  std::string level = "info";
  double shutdownVoltage = 10.2;  // V
  int batteryLogInterval = 300;   // s; 0: the battery line is never logged
};

// Defines -level, -shutdownVoltage and -batteryLogInterval on the set, kept in `flags`
// (which is set to the defaults now).
void DefineFlags(helpers::FlagSet& set, Flags& flags);

// Logs the start-up banner at info level, one call per line.
void LogBanner(dbg::Logger& logger, const Flags& flags, std::string_view version,
               std::string_view usbLogFile);

}  // namespace ampwell
