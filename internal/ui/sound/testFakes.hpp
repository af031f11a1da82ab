// Test doubles of the sound package's tests: a driver that records what it is handed, a
// configuration with settable values, and readable printing of steps and calls.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "internal/ui/sound/sound.hpp"
#include "vorrel/helpers/duration.hpp"

namespace sound {

inline void PrintTo(const Step& s, std::ostream* os) {
  *os << "{" << (s.IsOn ? "on" : "off") << " " << s.FreqHz << "Hz " << s.Level << "% "
      << helpers::FormatDuration(s.Duration) << "}";
}

// One call the driver received.
struct Call {
  enum class Op { Clear, Pattern, Once, Level };
  Op op = Op::Clear;
  Steps steps;         // Pattern, Once
  unsigned level = 0;  // Level

  friend bool operator==(const Call&, const Call&) = default;
};

inline Call Cleared() {
  return Call{Call::Op::Clear, {}, 0};
}
inline Call Pattern(Steps s) {
  return Call{Call::Op::Pattern, std::move(s), 0};
}
inline Call Once(Steps s) {
  return Call{Call::Op::Once, std::move(s), 0};
}
inline Call Level(unsigned level) {
  return Call{Call::Op::Level, {}, level};
}

inline void PrintTo(const Call& c, std::ostream* os) {
  static const char* const names[] = {"ClearPattern", "SetPattern", "SetOnce", "SetPatternLevel"};
  *os << names[static_cast<int>(c.op)];
  if (c.op == Call::Op::Level) {
    *os << "(" << c.level << ")";
  } else if (c.op != Call::Op::Clear) {
    *os << "[";
    for (const Step& s : c.steps) {
      PrintTo(s, os);
    }
    *os << "]";
  }
}

class RecordingDriver final : public driver {
 public:
  void ClearPattern() override { calls.push_back(Cleared()); }
  void SetPattern(Steps steps) override { calls.push_back(Pattern(std::move(steps))); }
  void SetOnce(Steps steps) override { calls.push_back(Once(std::move(steps))); }
  void SetPatternLevel(unsigned level) override { calls.push_back(Level(level)); }

  // The calls received since the last Take.
  std::vector<Call> Take() { return std::exchange(calls, {}); }

  std::vector<Call> calls;
};

class FakeConfig final : public configer {
 public:
  tpconfig::SoundConfig SoundSettings() const override { return sound; }
  std::string UserConfigStr(const std::string& key) override {
    const auto it = user.find(key);
    return it != user.end() ? it->second : std::string();
  }

  tpconfig::SoundConfig sound;  // the shipped defaults
  std::map<std::string, std::string> user;
};

}  // namespace sound
