// A logger's sink for tests: it keeps every line in memory. Safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/logging/logging.hpp"

namespace testsupport {

class MemorySink {
 public:
  logging::Sink sink();
  std::vector<std::string> Lines() const;
  // The lines without their "time=..." part: "level=info msg=...".
  std::vector<std::string> Messages() const;
  // The messages of one level ("error", "warning", ...), in order.
  std::vector<std::string> MessagesAt(std::string_view level) const;
  bool Contains(std::string_view text) const;
  void Clear();

 private:
  mutable std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace testsupport
