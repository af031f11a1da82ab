/*
 * Keeps logged lines in memory under a mutex. The query methods each take a copy through Lines,
 * then filter it.
 */
#include "internal/testsupport/memorySink.hpp"

#include <utility>

namespace testsupport {

logging::Sink MemorySink::sink() {
  // The sink captures this, so it must not outlive the MemorySink. Only one trailing newline is
  // removed.
  return [this](std::string_view line) {
    std::lock_guard lock(m_);
    std::string l(line);
    if (!l.empty() && l.back() == '\n') {
      l.pop_back();
    }
    lines_.push_back(std::move(l));
  };
}

std::vector<std::string> MemorySink::Lines() const {
  std::lock_guard lock(m_);
  return lines_;
}

std::vector<std::string> MemorySink::Messages() const {
  std::vector<std::string> out;
  for (const std::string& l : Lines()) {
    const std::size_t at = l.find(" level=");
    // Keeps the text from "level=" on; a line without " level=" is kept whole.
    out.push_back(at == std::string::npos ? l : l.substr(at + 1));
  }
  return out;
}

std::vector<std::string> MemorySink::MessagesAt(std::string_view level) const {
  // The trailing blank keeps "warn" from matching "warning" lines.
  const std::string prefix = "level=" + std::string(level) + " ";
  std::vector<std::string> out;
  for (std::string& m : Messages()) {
    if (m.starts_with(prefix)) {
      out.push_back(std::move(m));
    }
  }
  return out;
}

bool MemorySink::Contains(std::string_view text) const {
  for (const std::string& l : Lines()) {
    if (l.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void MemorySink::Clear() {
  std::lock_guard lock(m_);
  lines_.clear();
}

}  // namespace testsupport
