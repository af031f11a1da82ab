/*
 * Registers the three command-line flags with their defaults and logs the start-up banner.
 */
#include "cmd/ampwell/flags.hpp"

namespace ampwell {

void DefineFlags(helpers::FlagSet& set, Flags& flags) {
  set.StringVar(&flags.level, "level", "info", "log level: debug, info, warn, error, fatal");
  // Each default passed here matches the default member initialiser in Flags.
  set.Float64Var(&flags.shutdownVoltage, "shutdownVoltage", 10.2,
                 "set the minimum voltage that we can boot from without a power supply");
  set.IntVar(&flags.batteryLogInterval, "batteryLogInterval", 300,
             "battery log interval (seconds). 0 = disable logging");
}

void LogBanner(dbg::Logger& logger, const Flags& flags, std::string_view version,
               std::string_view usbLogFile) {
  // A rule of 51 dashes opens and closes the banner.
  const std::string rule(51, '-');
  logger.Info(rule);
  logger.Info(" Ampwell starting: ", version);
  logger.Info("  - Shutdown Voltage:    ", flags.shutdownVoltage, "V");
  // The interval shown is the fixed kControlInterval, not a flag value.
  logger.Info("  - Read-Logic Interval: ", kControlInterval, "seconds");
  logger.Info("  - Diagnostic level:    ", flags.level);
  logger.Info("  - USB Log file:        ", usbLogFile);
  logger.Info(rule);
}

}  // namespace ampwell
