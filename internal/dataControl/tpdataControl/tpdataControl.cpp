/*
 * Maps each analogue-output state to its display text, using the fallback text for any value
 * outside the table.
 */
#include "internal/dataControl/tpdataControl/tpdataControl.hpp"

#include <array>

#include "vorrel/helpers/text.hpp"

namespace tpdataControl {

std::string_view String(AnalogVoutState s) {
  static constexpr std::array<std::string_view, 3> kTexts{"in range", "below", "above"};
  return helpers::TableText(kTexts, s, "AnalogVoutState?");
}

}  // namespace tpdataControl
