// The write transactions: one per logging pass, rolled back whole, missing tables re-created.
#include "internal/hal/halStorage/halStorage.hpp"

#include <gtest/gtest.h>

#include "internal/hal/halStorage/storageTestFixture.hpp"

namespace halStorage {
namespace {

using namespace halStorage::testing;
using tphalStorage::DBActivityType;

TEST_F(StorageTest, MissingTablesAreCreatedAgainByTheNextWrite) {
  Storage& s = open();
  ASSERT_FALSE(s.SetSettingsValue("a", "1"));  // its statement is prepared and kept
  exec("DROP TABLE settings; DROP TABLE activity;");

  ASSERT_FALSE(s.SetSettingsValue("b", "2"));
  EXPECT_EQ(s.SettingsValue("b").value_or("?"), "2");
  EXPECT_FALSE(s.SettingsValue("a").has_value());  // gone with its table
  ASSERT_FALSE(s.LogUserActivity("u", DBActivityType::Scrn, "Home"));
  EXPECT_EQ(count("activity"), 1);
  EXPECT_EQ(schema().size(), 4u);
  EXPECT_EQ(loggedCount("re-creating the missing tables after: no such table: settings"), 1);
}

TEST_F(StorageTest, ALoggingPassIsOneTransaction) {
  Storage& s = open();
  sink_.Clear();
  ASSERT_FALSE(s.LogSensorData(kT0, {}));  // nothing to do
  EXPECT_EQ(loggedCount("TX START"), 0);
  ASSERT_FALSE(s.LogSensorData(kT0, pass(6)));
  EXPECT_EQ(count("sensorlog"), 6);
  EXPECT_EQ(loggedCount("TX START"), 1);
  EXPECT_EQ(loggedCount("TX END"), 1);
  EXPECT_EQ(loggedCount("transaction committed:"), 1);
  EXPECT_TRUE(logged("level=debug msg=halStorage, logging sensor data: Records = 6"));
}

TEST_F(StorageTest, AFailingRowRollsThePassBack) {
  Storage& s = open();
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON sensorlog WHEN NEW.sensorName = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto channels = pass(6);
  channels[3].Name = "bad";
  const auto err = s.LogSensorData(kT0, channels);
  EXPECT_EQ(err.Message(), "saving sensor data to DB: executing transaction: refused");
  EXPECT_EQ(count("sensorlog"), 0);
  EXPECT_EQ(loggedCount("executing query:"), 1);  // not a busy error: run once

  ASSERT_FALSE(s.LogSensorData(kT0, pass(6)));  // the connection is usable again
  EXPECT_EQ(count("sensorlog"), 6);
}

}  // namespace
}  // namespace halStorage
