/*
 * Prints a power-change selection as its underlying integer in decimal.
 */
#include "internal/power/tppower/tppower.hpp"

namespace tppower {

std::string String(PwrParamsForChange p) {
  return std::to_string(static_cast<int>(p));
}

}  // namespace tppower
