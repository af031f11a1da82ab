// The sound patterns of the buzzer, by priority: a pattern of lower number wins over one of
// higher number while both are enabled.
#pragma once

#include <string_view>

namespace sound {

enum class PatternType : int {
  Alarm = 0,
  Warning = 1,
  Chirp = 2,
  None = 3,
};

// "Alarm", "Warning", "Chirp", "None"; "?" for any other value.
constexpr std::string_view String(PatternType p) {
  switch (p) {
    case PatternType::Alarm:
      return "Alarm";
    case PatternType::Warning:
      return "Warning";
    case PatternType::Chirp:
      return "Chirp";
    case PatternType::None:
      return "None";
  }
  return "?";
}

}  // namespace sound
