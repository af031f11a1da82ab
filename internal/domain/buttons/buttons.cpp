/*
 * Maps button IDs to a name and switch label through a table indexed by the enum value, with
 * out-of-range values using kNoButton. String joins name and label with "/" or gives the label
 * alone when the name is empty.
 */
#include "internal/domain/buttons/buttons.hpp"

#include <array>
#include <cstddef>

namespace buttons {
namespace {

struct ButtonNames {
  std::string_view name;   // the button's name; empty for a switch without one and for None
  std::string_view label;  // the switch on the board
};

// Entries must stay in ID order 0 to 8 because namesOf indexes by the value; Unassigned has label
// "sw?" and None has label "None".
constexpr std::array<ButtonNames, 9> kButtons = {{
    {"Pwr", "sw1"},
    {"Up", "sw2"},
    {"Right", "sw3"},
    {"Down", "sw4"},
    {"Left", "sw5"},
    {"Ok", "sw6"},
    {"", "sw?"},
    {"", "None"},
    {"PwrLatch", "u309"},
}};

constexpr ButtonNames kNoButton = {"", "sw?"};

const ButtonNames& namesOf(ID id) {
  const int v = static_cast<int>(id);
  // Negative values and values from 9 up fall back to kNoButton, so 9 and -1 both give "sw?".
  if (v < 0 || static_cast<std::size_t>(v) >= kButtons.size()) {
    return kNoButton;
  }
  return kButtons[static_cast<std::size_t>(v)];
}

}  // namespace

std::string String(ID id) {
  const ButtonNames& b = namesOf(id);
  // An empty name gives the label alone: Unassigned gives "sw?" and None gives "None".
  if (b.name.empty()) {
    return std::string(b.label);
  }
  std::string s;
  s.reserve(b.name.size() + 1 + b.label.size());
  s.append(b.name).append("/").append(b.label);
  return s;
}

std::string_view String2(ID id) {
  return namesOf(id).name;
}

std::string_view String(Action a) {
  switch (a) {
    case Action::Press:
      return "press";
    case Action::Release:
      return "release";
  }
  // Reached for any Action value other than Press and Release.
  return "?";
}

}  // namespace buttons
