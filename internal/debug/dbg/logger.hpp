// The logger interface every package receives.
//
// A message is made of the call's arguments in their default text forms joined by single
// blanks (Message). The severity threshold is checked before any argument is formatted, so a
// call below the threshold costs a load and a compare.
//
// Every argument is one line of text: its control characters, line breaks included, are
// escaped (helpers::EscapeControls), so no value can start a line of its own or reach a
// terminal as a control sequence. A record of several lines is passed as Lines.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vorrel/helpers/text.hpp"

namespace dbg {

// A record of several lines the program composes (a dump, a listing, a hex dump). As an
// argument of a log call it is the one way to put line breaks into a message: each line is
// escaped like any other argument, and the lines are joined with line feeds.
class Lines {
 public:
  Lines() = default;

  // Adds one line: the values' texts joined with single blanks.
  template <typename... Args>
  Lines& Add(const Args&... args) {
    lines_.push_back(helpers::NewString(args...));
    return *this;
  }

  // The lines of a text the program composed from parts that hold no line feed of their own
  // (a hex dump, a message in protobuf text form, quoted texts): split at every line feed, so
  // that the record reads exactly as the text ("a\n" gives the lines "a" and "").
  static Lines Split(std::string_view composed);

  const std::vector<std::string>& Items() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

namespace detail {

// The lines, each escaped, joined with line feeds.
void AppendLines(std::string& out, const Lines& lines);

template <typename T>
void appendArgument(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, Lines>) {
    AppendLines(out, v);
  } else {
    const std::size_t start = out.size();
    helpers::AppendText(out, v);
    helpers::EscapeControlsFrom(out, start);
  }
}

}  // namespace detail

// The message of a log call: the arguments' default texts (helpers::AppendText), each with
// its control characters escaped, joined with single blanks; Lines keep their line breaks.
template <typename... Args>
std::string Message(const Args&... args) {
  return helpers::JoinAppended(
      [](std::string& out, const auto& v) { detail::appendArgument(out, v); }, args...);
}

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
    Terminate(Severity::Fatal, Message(args...));
    std::abort();  // not reached: Terminate does not return
  }

  // Writes the line, then aborts the process with a diagnostic dump.
  template <typename... Args>
  [[noreturn]] void Panic(const Args&... args) {
    Terminate(Severity::Panic, Message(args...));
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
    msg += Message(args...);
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
      Write(s, Message(args...));
    }
  }
};

}  // namespace dbg
