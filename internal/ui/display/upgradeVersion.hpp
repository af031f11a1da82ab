// The version comparison of the upgrade question: the running version against the one an
// update archive carries, each as a number with three digits per part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace display {

// The text up to its first "-" when that "-" is not its first character ("2.1.0-rc3" →
// "2.1.0"); otherwise the whole text.
std::string cutVersion(std::string_view text);

// The value of a version text: everything before its first decimal digit is dropped (a text
// without digits is kept whole), the rest split at "."; the first four parts, missing ones
// counting 0, each weigh 1000^(3 - i). A part of decimal digits only counts as its number
// held at 999; any other part counts 0. "2.1.10" → 2 001 010 000, "v3" → 3 000 000 000.
std::int64_t versionValue(std::string_view text);

// "DOWN-GRADE", "Reinstall" or "Upgrade" as the value of the new version (cut) is below,
// equal to or above that of the current one (cut).
std::string_view upgradeAction(std::string_view current, std::string_view next);

}  // namespace display
