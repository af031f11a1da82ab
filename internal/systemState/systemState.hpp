// The clean-exit marker.
//
// While the display runs it keeps the current screen number in the marker file; the marker
// is removed only on the way to a requested reboot or power-off. A marker found at start
// therefore means that the previous run ended some other way (crash, kill, power loss).
#pragma once

#include <string>

#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace systemState {

class SystemState {
 public:
  explicit SystemState(std::string path = platform::DevicePath("/mnt/user/lumbra_info"));

  // Writes the number as decimal digits (no newline) as the marker's whole content: a new
  // file (mode 0644) renamed over whatever stands at the marker's name
  // (platform::ReplaceFile). Error: "error setting screen number: <cause>".
  helpers::Error SetScreenNumber(int screen) const;

  // The number the marker holds, read without trimming. A caller that needs Go's -1 for
  // "unknown" takes value_or(-1). Errors: "error reading file: <cause>",
  // "error getting screen number: <cause>".
  helpers::Result<int> GetScreenNumber() const;

  // Removes the marker. Error: "error removing lumbra info file: <cause>".
  helpers::Error SetCleanExit() const;

  // True exactly when the marker does not exist; a marker whose state cannot be read
  // counts as present.
  bool DidExitCleanly() const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace systemState
