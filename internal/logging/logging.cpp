/*
 * Implements the level names and parsing, the JSON form of a level, and the logger that formats
 * each message as one key=value line and passes it to a sink. The threshold and the debug letters
 * live in atomics, so Enabled and FirstEnabledLetter read them without a lock. The mutex m_ guards
 * the recorded level and the letter text, and writeM_ serialises the sink calls so lines never
 * interleave. Terminate writes the line, then either exits with status 1 for Fatal or, for a
 * panic, prints a header and a backtrace to standard error and aborts.
 */
#include "internal/logging/logging.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace logging {

using dbg::Severity;

std::string_view String(LogLevel level) {
  switch (level) {
    case LogLevel::FATAL:
      return "FATAL";
    case LogLevel::PANIC:
      return "PANIC";
    case LogLevel::ERROR:
      return "ERROR";
    case LogLevel::WARN:
      return "WARN";
    case LogLevel::INFO:
      return "INFO";
    case LogLevel::DEBUG:
      return "DEBUG";
    case LogLevel::TRACE:
      return "TRACE";
  }
  // Reached for values outside the enum, such as a cast from 7 or -1.
  return "--?--";
}

LogLevel FromString(std::string_view text) {
  // Lower-casing first makes "WARN", "W" and "Warn" match alike. Blanks are not trimmed, so "
  // debug" falls through to INFO.
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  static constexpr struct {
    std::string_view letter;
    std::string_view word;
    std::string_view alias;
    LogLevel level;
  } kNames[] = {
      {"f", "fatal", "", LogLevel::FATAL}, {"p", "panic", "", LogLevel::PANIC},
      {"e", "error", "", LogLevel::ERROR}, {"w", "warn", "warning", LogLevel::WARN},
      {"i", "info", "", LogLevel::INFO},   {"d", "debug", "", LogLevel::DEBUG},
      {"t", "trace", "", LogLevel::TRACE},
  };
  for (const auto& n : kNames) {
    // Only WARN has an alias; the empty check keeps entries without an alias from matching an
    // empty input, which ends at INFO.
    if (lower == n.letter || lower == n.word || (!n.alias.empty() && lower == n.alias)) {
      return n.level;
    }
  }
  return LogLevel::INFO;
}

void to_json(nlohmann::json& j, LogLevel level) {
  j = std::string(String(level));
}

helpers::Result<LogLevel> LevelFromJSON(const nlohmann::json& j) {
  if (j.is_null()) {
    return FromString("");  // null leaves the text empty
  }
  if (!j.is_string()) {
    // Numbers and booleans get their own word in the message; any other kind gets the library's
    // type name.
    const char* kind = j.is_number() ? "number" : j.is_boolean() ? "bool" : j.type_name();
    return helpers::Fail(
        helpers::Errorf("json: cannot unmarshal {} into Go value of type string", kind));
  }
  return FromString(j.get<std::string>());
}

namespace {

// PANIC maps to no severity, so SetLevel(PANIC) leaves the threshold as it was.
std::optional<Severity> thresholdFor(LogLevel level) {
  switch (level) {
    case LogLevel::FATAL:
      return Severity::Fatal;
    case LogLevel::ERROR:
      return Severity::Error;
    case LogLevel::WARN:
      return Severity::Warning;
    case LogLevel::INFO:
      return Severity::Info;
    case LogLevel::DEBUG:
      return Severity::Debug;
    case LogLevel::TRACE:
      return Severity::Trace;
    case LogLevel::PANIC:
      break;
  }
  return std::nullopt;
}

// Loops because write may take fewer bytes than asked, and retries when a signal interrupts it.
// Any other error drops the rest of the line.
void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // writing errors are not reported
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Sink StderrSink() {
  return [](std::string_view line) { writeAll(STDERR_FILENO, line); };
}

Logger::Logger() : Logger(StderrSink(), platform::DefaultClock()) {
}

Logger::Logger(Sink sink, const platform::Clock& clock)
    : threshold_(static_cast<int>(Severity::Info)), sink_(std::move(sink)), clock_(clock) {
}

void Logger::SetLevel(LogLevel level) {
  std::lock_guard lock(m_);
  level_ = level;
  // The level is recorded even when it maps to no threshold, so Level() answers PANIC or an
  // unknown value exactly as set.
  if (const auto t = thresholdFor(level)) {
    threshold_.store(static_cast<int>(*t), std::memory_order_relaxed);
  }
}

void Logger::SetConditional(std::string_view letters) {
  // Builds the ASCII set before taking the lock. Character u sets bit u%64 of word u/64, so 'C'
  // (67) sets bit 3 of the second word; bytes of 128 and above are ignored.
  std::array<std::uint64_t, 2> bits{};
  for (char c : letters) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 128) {
      bits[u / 64] |= std::uint64_t{1} << (u % 64);
    }
  }
  std::lock_guard lock(m_);
  conditional_ = std::string(letters);
  letters_[0].store(bits[0], std::memory_order_relaxed);
  letters_[1].store(bits[1], std::memory_order_relaxed);
}

LogLevel Logger::Level() const {
  std::lock_guard lock(m_);
  return level_;
}

std::string Logger::Conditionals() const {
  std::lock_guard lock(m_);
  return conditional_;
}

bool Logger::Enabled(Severity s) const {
  // A severity passes when its value does not exceed the threshold; at INFO, thresholdFor's choice
  // lets Error, Warning and Info through.
  return static_cast<int>(s) <= threshold_.load(std::memory_order_relaxed);
}

char Logger::FirstEnabledLetter(std::string_view letters) const {
  const std::uint64_t lo = letters_[0].load(std::memory_order_relaxed);
  const std::uint64_t hi = letters_[1].load(std::memory_order_relaxed);
  // With no letters enabled, answers 0 at once without scanning.
  if ((lo | hi) == 0) {
    return 0;
  }
  // Answers the first of the caller's letters that is enabled, in the caller's order, or 0 if none
  // is.
  for (char c : letters) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 128 && ((u < 64 ? lo : hi) >> (u % 64) & 1) != 0) {
      return c;
    }
  }
  return 0;
}

void Logger::Write(Severity s, std::string_view msg) {
  std::string line = "time=";
  line += helpers::FormatLocal(clock_.Now(), helpers::kRFC3339);
  line += " level=";
  line += dbg::String(s);
  line += " msg=";
  // Escaping starts after "msg=", so only the message text is escaped. Line feeds are kept so a
  // dbg::Lines record keeps its breaks, and the final newline is added after escaping.
  const std::size_t start = line.size();
  line += msg;
  helpers::EscapeControlsFrom(line, start, helpers::LineFeeds::Keep);
  line += '\n';
  // The line is built outside the lock, so only the sink call is serialised.
  std::lock_guard lock(writeM_);
  if (sink_) {
    sink_(line);
  }
}

void Logger::Terminate(Severity s, std::string_view msg) {
  Write(s, msg);
  if (s == Severity::Fatal) {
    // _Exit runs no atexit handlers and flushes no streams; the line has already gone to the sink.
    std::_Exit(1);
  }
  // A panic: the message and where it came from, then an abnormal end.
  std::string head = "panic: ";
  const std::size_t start = head.size();
  head += msg;
  helpers::EscapeControlsFrom(head, start, helpers::LineFeeds::Keep);
  head += "\n\n";
  writeAll(STDERR_FILENO, head);
  void* frames[64];
  // Captures up to 64 frames and writes their symbols directly to standard error, after the panic
  // header and before abort ends the process abnormally.
  const int n = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
  std::abort();
}

}  // namespace logging
