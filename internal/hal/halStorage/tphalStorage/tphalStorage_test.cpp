/*
 * Checks the names of both storage enumerations, obtained through helpers::TextOf, for the same
 * nine numbers, some of them outside one table or both.
 */
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace tphalStorage {
namespace {

TEST(StorageEnums, Texts) {
  // -1 and 7 lie outside both tables, while 5 and 6 lie outside only the five clear names, so
  // those rows expect "ClearDataType?" but still get activity names.
  const struct {
    int value;
    const char* clear;
    const char* activity;
  } cases[] = {
      {0, "ClearAll", "PowerUp"},
      {1, "ClearSensorLog", "Shutdown"},
      {2, "ClearActivityLog", "Standby"},
      {3, "ClearSettings", "Resume"},
      {4, "ClearBattery", "Scrn"},
      {5, "ClearDataType?", "Setting"},
      {6, "ClearDataType?", "ClearDBTable"},
      {7, "ClearDataType?", "?"},
      {-1, "ClearDataType?", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(helpers::TextOf(static_cast<ClearDataType>(c.value)), c.clear) << c.value;
    EXPECT_EQ(helpers::TextOf(static_cast<DBActivityType>(c.value)), c.activity) << c.value;
  }
}

}  // namespace
}  // namespace tphalStorage
