// Numbers in the user's format. The number formats are the options of "dNumberFormat":
// "1234.56" (plain), "1,234.56", "1234,56" and "1.234,56".
#pragma once

#include <string>
#include <string_view>

namespace config {

// An option text split around its number: "1.25 ppm" → "", "1.25", " ppm".
struct MenuOptionParts {
  std::string prefix;
  std::string number;
  std::string suffix;
};
MenuOptionParts ParseMenuOptionString(std::string_view text);

// The number of an option text rewritten from the plain form into the given format; the
// text around the number is kept.
std::string LocaliseNumber(std::string_view format, std::string_view text);

// The number of a text in the given format rewritten into the plain form (point as decimal
// separator, no grouping).
std::string DeLocaliseNumber(std::string_view format, std::string_view text);

}  // namespace config
