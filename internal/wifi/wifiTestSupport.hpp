// Test support of the Wi-Fi package: a logger that keeps its lines.
#pragma once

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/debug/dbg/logger.hpp"

namespace wifi::testing {

// Keeps every line as "<severity>: <message>"; safe from the object's threads.
class RecordingLogger final : public dbg::Logger {
 public:
  bool Enabled(dbg::Severity) const override { return true; }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(m_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(m_);
    lines_.clear();
  }

 protected:
  char FirstEnabledLetter(std::string_view) const override { return 0; }
  void Write(dbg::Severity s, std::string_view msg) override {
    std::lock_guard lock(m_);
    lines_.push_back(std::string(dbg::String(s)) + ": " + std::string(msg));
  }
  [[noreturn]] void Terminate(dbg::Severity, std::string_view) override { std::abort(); }

 private:
  mutable std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace wifi::testing
