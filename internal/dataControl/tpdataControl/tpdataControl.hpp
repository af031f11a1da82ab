// What data control shares with the display: the analogue output's last result, the export
// formats, and the receiver of the export and analogue-output events.
#pragma once

#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace tpdataControl {

// Where the analogue output's concentration lies against the user's range.
enum class AnalogVoutState : int {
  InRange = 0,  // within the range (also for every error)
  Below = 1,    // below it: held at 0 mV
  Above = 2,    // above it: held at 5000 mV
};

// "in range", "below", "above"; "AnalogVoutState?" for any other value.
std::string_view String(AnalogVoutState s);

// The analogue output's last result, as the display shows it.
struct AnalogOutputResult {
  std::string ChanRawName{};  // the channel followed; empty with an error
  float Value = 0;            // its concentration
  int MilliVolts = -1;        // the level written; -1 before the first write and after a
                              // failed one
  AnalogVoutState State = AnalogVoutState::InRange;
  helpers::Error Err{};  // none while the output follows a valid concentration
};

// The export formats the menu offers.
inline constexpr std::string_view kFormatCSV = "CSV";
inline constexpr std::string_view kFormatCloud = "Cloud";

// The receiver of the export and analogue-output events (the display). Called on the main
// loop.
class ExportActions {
 public:
  virtual ~ExportActions() = default;
  virtual void OnStart(const std::string& format, const std::string& interval) = 0;
  virtual void OnSuccess(const std::string& format, const std::string& interval,
                         int logsExported) = 0;
  virtual void OnFailure(const std::string& format, const std::string& interval,
                         const std::string& errorMessage) = 0;
  virtual void OnAnalogOutChange() = 0;
};

}  // namespace tpdataControl
