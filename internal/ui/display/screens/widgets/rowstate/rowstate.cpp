/*
 * Looks up a row state's background colour in a table indexed by its number, with transparent for
 * out-of-range values.
 */
#include "internal/ui/display/screens/widgets/rowstate/rowstate.hpp"

#include <array>
#include <cstddef>

namespace rowstate {

toolkit::Color StateColour(State s) {
  // Indexed by the state's number.
  static const std::array<toolkit::Color, 3> colours = {
      toolkit::Transparent(), toolkit::Transparent(), QColor(0x21, 0x96, 0xF3, 0x7F)};
  const auto i = static_cast<std::size_t>(s);
  return i < colours.size() ? colours[i] : toolkit::Transparent();
}

}  // namespace rowstate
