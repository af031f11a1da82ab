// The record and enumeration types of the monitor's database.
#pragma once

#include <string>
#include <string_view>

#include "vorrel/helpers/timeText.hpp"

namespace tphalStorage {

// Which part of the database a clear request empties.
enum class ClearDataType : int {
  ClearAll = 0,
  ClearSensorLog = 1,
  ClearActivityLog = 2,
  ClearSettings = 3,
  ClearBattery = 4,
};

// The enumerator's name; "ClearDataType?" for any other value.
std::string_view String(ClearDataType t);

// The kinds of user activity rows.
enum class DBActivityType : int {
  PowerUp = 0,
  Shutdown = 1,
  Standby = 2,
  Resume = 3,
  Scrn = 4,
  Setting = 5,
  ClearDBTable = 6,
};

// The enumerator's name; "?" for any other value.
std::string_view String(DBActivityType t);

// One row of the activity log.
struct DBActivityLogRecord {
  helpers::Time Utctime{};
  int TimezoneOffset = 0;  // minutes east of UTC
  std::string UserID{};
  int ActivityID = 0;      // the DBActivityType's number
  std::string Activity{};  // and its name
  std::string Data{};

  friend bool operator==(const DBActivityLogRecord&, const DBActivityLogRecord&) = default;
};

// One row of the sensor log.
struct DBSensorLogRecord {
  int ID = 0;
  helpers::Time Utctime{};
  int TimezoneOffset = 0;  // minutes east of UTC
  int LocationID = 0;
  std::string SensorName{};
  float SensorValue = 0;
  std::string SensorStatus{};  // the status letters
  bool Uploaded = false;
  std::string Ksuid{};  // the row's KSUID

  friend bool operator==(const DBSensorLogRecord&, const DBSensorLogRecord&) = default;
};

}  // namespace tphalStorage
