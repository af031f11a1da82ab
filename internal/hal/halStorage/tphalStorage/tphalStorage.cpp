/*
 * Names the values of the two storage enumerations by looking each value up in a table of names,
 * with a fixed fallback text for values outside the table.
 */
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"

#include <array>
#include <cstddef>

#include "vorrel/helpers/text.hpp"

namespace tphalStorage {
namespace {

// Entries must stay in enumerator order from 0, because a value picks the entry at its own
// position; ClearSettings (3) is named by the fourth entry.
constexpr std::array<std::string_view, 5> kClearTexts = {
    "ClearAll", "ClearSensorLog", "ClearActivityLog", "ClearSettings", "ClearBattery"};
constexpr std::array<std::string_view, 7> kActivityTexts = {
    "PowerUp", "Shutdown", "Standby", "Resume", "Scrn", "Setting", "ClearDBTable"};

}  // namespace

std::string_view String(ClearDataType t) {
  return helpers::TableText(kClearTexts, t, "ClearDataType?");
}

std::string_view String(DBActivityType t) {
  return helpers::TableText(kActivityTexts, t, "?");
}

}  // namespace tphalStorage
