/*
 * Forwards everything to the wrapped logger. Only Enabled adds a rule of its own, and it is
 * consulted only by the severity methods, so Conditional, Fatal and Panic reach Write or Terminate
 * whatever the switch.
 */
#include "internal/debug/dbg/usbLogger.hpp"

#include <cstdlib>

namespace dbg {

bool USBLogger::Enabled(Severity s) const {
  switch (s) {
    case Severity::Error:
    case Severity::Warning:
    case Severity::Info:
      // An error, warning or info line needs both the console switch and the wrapped threshold.
      return consoleWriteEnabled_ && wrapped_.Enabled(s);
    default:
      return wrapped_.Enabled(s);
  }
}

char USBLogger::FirstEnabledLetter(std::string_view letters) const {
  return wrapped_.FirstEnabledLetter(letters);
}

void USBLogger::Write(Severity s, std::string_view msg) {
  wrapped_.Write(s, msg);
}

void USBLogger::Terminate(Severity s, std::string_view msg) {
  wrapped_.Terminate(s, msg);
  std::abort();  // not reached: Terminate does not return
}

}  // namespace dbg
