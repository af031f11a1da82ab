// The columns of the store's tables as the store's sources read and write them (internal to
// the package): the text of a DATETIME value, and the conversion of a result column or of a
// whole row into record fields. A value of another type than the field's fails with a clear
// error that names the table, the row and the column.
//
// Stateless; the statement passed is used by one thread at a time (its owner's rule).
#pragma once

#include <string>
#include <string_view>

#include "internal/hal/halStorage/sqlite.hpp"
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace halStorage {

// The columns of a sensor-log row after its ksuid, and those of an activity row, in the order
// the store's inserts bind them and its reads select them (as the conversions below take them).
inline constexpr std::string_view kSensorLogColumns =
    "utctime, timezoneOffset, locationID, sensorName, sensorValue, sensorStatus, uploaded";
inline constexpr std::string_view kActivityColumns =
    "utctime, timezoneOffset, userID, activityID, activity, data";

// t in UTC in the layout "2006-01-02 15:04:05": the utctime columns' text, so that text
// order is time order.
std::string dbTime(helpers::Time t);

// A text column (an integer or a float is given as its text); NULL fails.
helpers::Error textColumn(const Statement& s, int col, std::string& out);

// Fills r from a sensor-log row (columns as BuildSensorLogSQL selects them).
helpers::Error convertSensorRow(const Statement& s, bool withKsuid,
                                tphalStorage::DBSensorLogRecord& r);
// Fills r from an activity row (the activity columns, then the row key).
helpers::Error convertActivityRow(const Statement& s, tphalStorage::DBActivityLogRecord& r);

}  // namespace halStorage
