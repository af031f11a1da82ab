// A logger for tests that keeps every line as "<severity>: <message>" (severity as
// dbg::String gives it, e.g. "info: Setting WiFi credentials"). Every severity is enabled;
// a fatal or panic line aborts the test binary. Safe from any thread.
#pragma once

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/debug/dbg/logger.hpp"

namespace testsupport {

class RecordingLogger final : public dbg::Logger {
 public:
  bool Enabled(dbg::Severity) const override { return true; }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(m_);
    return lines_;
  }
  // The lines holding the text, in order.
  std::vector<std::string> Matching(std::string_view text) const {
    std::vector<std::string> out;
    for (std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) {
        out.push_back(std::move(line));
      }
    }
    return out;
  }
  // The number of lines holding the text.
  int Count(std::string_view text) const { return static_cast<int>(Matching(text).size()); }
  bool Has(std::string_view text) const { return Count(text) > 0; }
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

}  // namespace testsupport
