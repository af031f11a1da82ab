// The numbered colours of the screens' theme.
//
// Screens name their colours by number; the table below turns a number into a colour. The
// table is fixed when the program is built and never changes. A number that is not in the
// table stands for white wherever it is used (Colour does that fallback).
#pragma once

#include <QColor>
#include <map>
#include <optional>

namespace hvColours {

// A colour number of the theme, 1 to 39. The screen frame uses 0 for "no background".
// Numbers are written as HalvornThemeColour{n}.
enum class HalvornThemeColour : int {};

// The colour table, indexed by colour number (1 to 39), every entry fully opaque.
const std::map<HalvornThemeColour, QColor>& ThemeColours();

// The table's entry for the number, or nothing when the number has none.
std::optional<QColor> Lookup(HalvornThemeColour number);

// The table's entry for the number, white when the number has none.
QColor Colour(HalvornThemeColour number);

}  // namespace hvColours
