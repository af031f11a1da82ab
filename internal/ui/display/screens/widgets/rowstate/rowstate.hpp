// The state of a settings-menu row, which its option selector and number spinner follow, and
// the colour behind the value while the row is edited.
#pragma once

#include "internal/ui/toolkit/toolkit.hpp"

namespace rowstate {

// 0 normal, 1 selected, 2 being edited.
enum class State : int { Normal = 0, Selected = 1, Editing = 2 };

// Transparent when normal or selected, #2196F3 at alpha 0x7F while edited (and transparent
// for any other value).
toolkit::Color StateColour(State s);

}  // namespace rowstate
