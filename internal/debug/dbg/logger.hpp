// The logger interface every package receives.
//
// A message is made of the call's arguments in their default text forms joined by single
// blanks (helpers::NewString). The severity threshold is checked before any argument is
// formatted, so a call below the threshold costs a load and a compare.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "vorrel/helpers/text.hpp"

namespace dbg {

// Line severities, most severe first.
enum class Severity : int { Panic = 0, Fatal, Error, Warning, Info, Debug, Trace };

// "panic", "fatal", "error", "warning", "info", "debug", "trace".
std::string_view String(Severity s);

class Logger {
 public:
  virtual ~Logger() = default;

  template <typename... Args>
  void Debug(const Args&... args) {
    logAt(Severity::Debug, args...);
  }
  template <typename... Args>
  void Error(const Args&... args) {
    logAt(Severity::Error, args...);
  }
  template <typename... Args>
  void Info(const Args&... args) {
    logAt(Severity::Info, args...);
  }
  template <typename... Args>
  void Trace(const Args&... args) {
    logAt(Severity::Trace, args...);
  }
  template <typename... Args>
  void Warning(const Args&... args) {
    logAt(Severity::Warning, args...);
  }

  // Writes the line whatever the threshold, then ends the process with status 1 without
  // any teardown.
  template <typename... Args>
  [[noreturn]] void Fatal(const Args&... args) {
    Terminate(Severity::Fatal, helpers::NewString(args...));
    std::abort();  // not reached: Terminate does not return
  }

  // Writes the line, then aborts the process with a diagnostic dump.
  template <typename... Args>
  [[noreturn]] void Panic(const Args&... args) {
    Terminate(Severity::Panic, helpers::NewString(args...));
    std::abort();  // not reached
  }

  // When one of `letters` is an enabled debug letter, writes "[x]" + message at debug
  // severity whatever the threshold, x being the first enabled one in the given order.
  template <typename... Args>
  void Conditional(std::string_view letters, const Args&... args) {
    const char letter = FirstEnabledLetter(letters);
    if (letter == 0) {
      return;
    }
    std::string msg{'[', letter, ']'};
    msg += helpers::NewString(args...);
    Write(Severity::Debug, msg);
  }

  // True when at least one of the letters is enabled.
  bool IsConditional(std::string_view letters) const { return FirstEnabledLetter(letters) != 0; }

  // True when a line of this severity would be written.
  virtual bool Enabled(Severity s) const = 0;

 protected:
  // The wrapper passes its lines on to the logger it wraps.
  friend class USBLogger;

  // The first of `letters` that is enabled, or 0.
  virtual char FirstEnabledLetter(std::string_view letters) const = 0;
  // Writes one line; the caller has checked the threshold.
  virtual void Write(Severity s, std::string_view msg) = 0;
  [[noreturn]] virtual void Terminate(Severity s, std::string_view msg) = 0;

 private:
  template <typename... Args>
  void logAt(Severity s, const Args&... args) {
    if (Enabled(s)) {
      Write(s, helpers::NewString(args...));
    }
  }
};

}  // namespace dbg
