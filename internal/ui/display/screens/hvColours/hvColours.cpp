/*
 * Maps the theme's colour numbers 1 to 39 to fixed, fully opaque QColors. A list of number and
 * 0xRRGGBB pairs is turned into a std::map on the first call of ThemeColours, and that map is kept
 * for the life of the process. Lookup searches the map, and Colour puts the white fallback on top
 * of Lookup, so every caller sees the same table.
 */
#include "internal/ui/display/screens/hvColours/hvColours.hpp"

#include <Qt>

namespace hvColours {

namespace {

// Sets the alpha byte of a 0xRRGGBB value to 0xFF, giving QRgb's 0xAARRGGBB form: 0x655B96 becomes
// 0xFF655B96, so no entry is translucent.
QColor rgb(unsigned value) {
  return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | value));
}

// Number 39 is the widget toolkit's named primary colour "purple" (toolkit::PrimaryColorNamed
// gives the same value); the table is kept free of the toolkit itself.
constexpr unsigned kToolkitPurple = 0x9C27B0;

std::map<HalvornThemeColour, QColor> buildTable() {
  const QColor white = rgb(0xFFFFFF);
  const QColor black = rgb(0x000000);
  const QColor grey216 = rgb(0xD8D8D8);
  const QColor purple = rgb(0x655B96);
  const QColor orangeRed = rgb(0xF04C23);
  const QColor red = rgb(0xFF0000);
  // Colours used under several numbers are named once above. emplace keeps the first entry for a
  // repeated number, so the numbers must stay distinct; here they are, which gives 39 entries.
  const std::pair<int, QColor> entries[] = {
      {1, purple},
      {2, red},
      {3, rgb(0x00FF00)},
      {4, rgb(0x60E660)},
      {5, white},
      {6, rgb(0xC8DCEB)},
      {7, grey216},
      {8, black},
      {9, rgb(0x33668C)},
      {10, rgb(0x3C3482)},
      {11, white},
      {12, black},
      {13, black},
      {14, grey216},
      {15, orangeRed},
      {16, orangeRed},
      {17, red},
      {18, black},
      {19, rgb(0x00D700)},
      {20, rgb(0xF1D70C)},
      {21, rgb(0xEBBE00)},
      {22, red},
      {23, rgb(0xD63FE2)},
      {24, rgb(0xAD0076)},
      {25, white},
      {26, purple},
      {27, rgb(0x00B050)},
      {28, rgb(0xF47929)},
      {29, purple},
      {30, white},
      {31, rgb(0x008000)},
      {32, black},
      {33, rgb(0xE6E6E6)},
      {34, black},
      {35, orangeRed},
      {36, rgb(0xC0E8F2)},
      {37, rgb(0xFFF200)},
      {38, purple},
      {39, rgb(kToolkitPurple)},
  };
  std::map<HalvornThemeColour, QColor> table;
  for (const auto& [number, colour] : entries) {
    table.emplace(HalvornThemeColour{number}, colour);
  }
  return table;
}

}  // namespace

const std::map<HalvornThemeColour, QColor>& ThemeColours() {
  // A function-local static is built on the first call only, and C++ builds it once even when
  // threads race to that first call.
  static const std::map<HalvornThemeColour, QColor> table = buildTable();
  return table;
}

std::optional<QColor> Lookup(HalvornThemeColour number) {
  const auto& table = ThemeColours();
  const auto it = table.find(number);
  if (it == table.end()) {
    return std::nullopt;
  }
  return it->second;
}

QColor Colour(HalvornThemeColour number) {
  // Zero, negative numbers and numbers above 39 have no entry, so they come out white.
  return Lookup(number).value_or(QColor(Qt::white));
}

}  // namespace hvColours
