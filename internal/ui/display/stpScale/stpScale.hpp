// The factor between volume concentration (ppm) and mass concentration (mg/m³) of a gas at
// one of the standard temperature and pressure conditions the user can pick, with the
// number of decimals a converted value needs.
//
// Pure functions without state; any thread may call them.
#pragma once

#include <array>
#include <string_view>

namespace stpScale {

// The standard conditions by index, as the "dUnitsSTP" setting names them:
//   0 "US EPA" (25 °C, 101 325 Pa), 1 "EC, UK" (20 °C, 101 325 Pa), 2 "IUPAC" (0 °C, 100 000 Pa).
inline constexpr std::array<std::string_view, 3> kStandardTexts{"US EPA", "EC, UK", "IUPAC"};

// The index of the setting text (exact comparison); 0 for a text not in the list.
int StandardIndex(std::string_view settingText);

// A factor and the decimal shift that goes with it: the number of decimals to add to a
// value once it is multiplied by the factor (negative: fewer).
struct Scale {
  float Factor = 0;
  int Shift = 0;

  friend bool operator==(const Scale&, const Scale&) = default;
};

// mg/m³ per ppm of a gas of the molecular weight (g/mol) at the standard conditions of the
// index (any index other than 0 and 1 counts as 2), computed in single precision. The shift
// is -round(log10(factor)), one more when that rounded exponent is positive; a molecular
// weight of 0 (unknown) gives factor 0 and shift 0.
Scale Factor(int index, float molecularWeight);

// ppm per mg/m³: the reciprocal of Factor with the opposite shift; factor 0 stays 0.
Scale InverseFactor(int index, float molecularWeight);

}  // namespace stpScale
