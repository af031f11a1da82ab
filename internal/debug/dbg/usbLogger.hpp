// The charging program's logger: a wrapper that passes every line on to the logger it wraps
// and can hold back the error, warning and info lines (the battery line is logged that way
// only when its interval has passed). It takes the settings of a results file on the USB
// stick, but is given no file and writes none.
#pragma once

#include <atomic>
#include <string_view>

#include "internal/debug/dbg/logger.hpp"

namespace dbg {

class USBLogger final : public Logger {
 public:
  // Console output on, results-file output and time stamps on, info lines not in the
  // results file.
  explicit USBLogger(Logger& wrapped) : wrapped_(wrapped) {}

  // Whether error, warning and info lines reach the wrapped logger. Debug, trace,
  // conditional, fatal and panic lines always do.
  void SetConsoleWrite(bool enabled) { consoleWriteEnabled_ = enabled; }
  bool ConsoleWrite() const { return consoleWriteEnabled_; }

  // Results-file settings; without a file they have no effect.
  void SetUSBWrite(bool enabled) { usbWriteEnabled_ = enabled; }
  void AddTimeStamp(bool enabled) { addTimeStamp_ = enabled; }
  void ShowInfoInResultsFile(bool enabled) { showInfoInResultsFile_ = enabled; }
  bool USBWrite() const { return usbWriteEnabled_; }
  bool TimeStamped() const { return addTimeStamp_; }
  bool InfoInResultsFile() const { return showInfoInResultsFile_; }

  // The results file's name: always empty.
  std::string_view Filename() const { return {}; }

  bool Enabled(Severity s) const override;

 protected:
  char FirstEnabledLetter(std::string_view letters) const override;
  void Write(Severity s, std::string_view msg) override;
  [[noreturn]] void Terminate(Severity s, std::string_view msg) override;

 private:
  Logger& wrapped_;
  // Switched by the main loop; read wherever a line is logged.
  std::atomic<bool> consoleWriteEnabled_{true};
  std::atomic<bool> usbWriteEnabled_{true};
  std::atomic<bool> addTimeStamp_{true};
  std::atomic<bool> showInfoInResultsFile_{false};
};

}  // namespace dbg
