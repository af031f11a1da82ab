#include "internal/ui/display/stpScale/stpScale.hpp"

#include <cmath>

namespace stpScale {

namespace {

struct conditions {
  float celsius;
  float pascal;
};

conditions standard(int index) {
  switch (index) {
    case 0:
      return {25.0F, 101325.0F};
    case 1:
      return {20.0F, 101325.0F};
    default:
      return {0.0F, 100000.0F};
  }
}

}  // namespace

int StandardIndex(std::string_view settingText) {
  for (std::size_t i = 0; i < kStandardTexts.size(); ++i) {
    if (kStandardTexts[i] == settingText) {
      return static_cast<int>(i);
    }
  }
  return 0;
}

Scale Factor(int index, float molecularWeight) {
  const conditions c = standard(index);
  // Single precision, one operation at a time, in this order: the digits of the factor are
  // what the user sees after a conversion.
  const float kPa = c.pascal / 1000.0F;
  const float molPerL = kPa / 8.3145F;
  const float kelvin = c.celsius + 273.15F;
  const float factor = molPerL / kelvin * molecularWeight;
  if (!(factor > 0) || std::isinf(factor)) {  // no molecular weight, or not a number
    return {factor, 0};
  }
  const auto exponent = static_cast<int>(std::round(std::log10(static_cast<double>(factor))));
  return {factor, exponent > 0 ? 1 - exponent : -exponent};
}

Scale InverseFactor(int index, float molecularWeight) {
  const Scale s = Factor(index, molecularWeight);
  if (s.Factor == 0) {
    return {0, -s.Shift};
  }
  return {1.0F / s.Factor, -s.Shift};
}

}  // namespace stpScale
