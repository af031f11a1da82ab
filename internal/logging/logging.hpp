// The logger of both programs: one key=value line per message on standard error,
//   time=2025-03-03T14:05:06+13:00 level=info msg=Setting up files in /tmp
// filtered by a level threshold, plus debug-conditional lines enabled per letter whatever
// the threshold.
// Whatever message reaches the line writer, it writes no control character but the tab and
// the line feeds of a dbg::Lines record: any other is escaped as helpers::EscapeControls does.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/errors.hpp"

namespace logging {

enum class LogLevel : int { FATAL = 0, PANIC, ERROR, WARN, INFO, DEBUG, TRACE };

// "FATAL" ... "TRACE"; "--?--" for any other value.
std::string_view String(LogLevel level);

// Reads a level name: "" → INFO; otherwise, lower-cased, one of the letters f p e w i d t
// or the words fatal panic error warn warning info debug trace; anything else → INFO.
LogLevel FromString(std::string_view text);

// JSON form: the name as a JSON string. Reading accepts any string (through FromString);
// any other JSON value is an error.
void to_json(nlohmann::json& j, LogLevel level);
helpers::Result<LogLevel> LevelFromJSON(const nlohmann::json& j);

// The message text of the arguments, as every log line builds it (dbg::Message).
template <typename... Args>
std::string ToString(const Args&... args) {
  return dbg::Message(args...);
}

// Receives each whole line, newline included.
using Sink = std::function<void(std::string_view line)>;

// A sink writing to standard error, one write per line.
Sink StderrSink();

class Logger final : public dbg::Logger {
 public:
  // Standard error, the system clock, threshold INFO, level 0 and no letters.
  Logger();
  Logger(Sink sink, const platform::Clock& clock);

  // Records the level and sets the threshold; PANIC and unknown values leave the
  // threshold as it is.
  void SetLevel(LogLevel level);
  // Replaces the enabled debug letters (case-sensitive).
  void SetConditional(std::string_view letters);

  // The last level set (FATAL until one is set) and the enabled letters.
  LogLevel Level() const;
  std::string Conditionals() const;

  bool Enabled(dbg::Severity s) const override;

  // The line writer: writes one line whatever the threshold, with every control character of
  // the message but the tab and the line feed escaped.
  void Write(dbg::Severity s, std::string_view msg) override;

 protected:
  char FirstEnabledLetter(std::string_view letters) const override;
  [[noreturn]] void Terminate(dbg::Severity s, std::string_view msg) override;

 private:
  mutable std::mutex m_;  // guards level_ and conditional_
  LogLevel level_ = LogLevel::FATAL;
  std::string conditional_;

  // Read without the lock on every call.
  std::atomic<int> threshold_;
  std::array<std::atomic<std::uint64_t>, 2> letters_{};  // one bit per ASCII character

  std::mutex writeM_;  // one line at a time
  Sink sink_;
  const platform::Clock& clock_;
};

}  // namespace logging
