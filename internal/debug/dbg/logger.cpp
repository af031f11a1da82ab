/*
 * Splits composed text into Lines, joins Lines into a message with each line's controls escaped,
 * and names the severities.
 */
#include "internal/debug/dbg/logger.hpp"

namespace dbg {

Lines Lines::Split(std::string_view composed) {
  Lines out;
  for (;;) {
    // The text after the last line feed is always a line, so "" gives one empty line and "a\n"
    // gives "a" and "".
    const std::size_t end = composed.find('\n');
    out.lines_.emplace_back(composed.substr(0, end));
    if (end == std::string_view::npos) {
      return out;
    }
    composed.remove_prefix(end + 1);
  }
}

void detail::AppendLines(std::string& out, const Lines& lines) {
  bool first = true;
  for (const std::string& line : lines.Items()) {
    if (!first) {
      out.push_back('\n');
    }
    first = false;
    // Escaping starts at this line's offset, so the joining line feeds and earlier text are not
    // escaped again.
    const std::size_t start = out.size();
    out += line;
    helpers::EscapeControlsFrom(out, start);
  }
}

std::string_view String(Severity s) {
  switch (s) {
    case Severity::Panic:
      return "panic";
    case Severity::Fatal:
      return "fatal";
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Info:
      return "info";
    case Severity::Debug:
      return "debug";
    case Severity::Trace:
      return "trace";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

}  // namespace dbg
