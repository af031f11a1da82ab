/*
 * Reads SQLite result columns into typed fields, accepting several stored types for each, and
 * fills sensor-log and activity-log records from whole rows. Each xColumn function switches on the
 * column's stored type, converts or rejects the value, and leaves out unchanged when it returns an
 * error. convertSensorRow and convertActivityRow call these column by column and stop at the first
 * error. They wrap that error with the table, the row's id text and the column name.
 */
#include "internal/hal/halStorage/columns.hpp"

#include <chrono>
#include <cstdint>
#include <limits>

#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/text.hpp"

namespace halStorage {

using tphalStorage::DBActivityLogRecord;
using tphalStorage::DBSensorLogRecord;

// Always formats in UTC, the same zone timeColumn passes when it reads time texts back.
std::string dbTime(helpers::Time t) {
  return helpers::FormatTime(t, helpers::kDateTime, helpers::Zone::UTC());
}

namespace {

// Reads "2006-01-02 15:04:05" (or with a 'T') without allocating.
bool parseDateTimeFast(std::string_view s, helpers::Time& out) {
  // Only this exact 19-character shape passes; a text with fractional seconds or an offset falls
  // through to the kTimeLayouts that timeColumn tries next.
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T') ||
      s[13] != ':' || s[16] != ':') {
    return false;
  }
  // Stops at the first non-digit, so a sign or a space inside a field rejects the whole text.
  auto num = [&](std::size_t pos, std::size_t len, int& v) {
    v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (s[i] < '0' || s[i] > '9') {
        return false;
      }
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
      !num(17, 2, sec)) {
    return false;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{y},
                                        std::chrono::month{static_cast<unsigned>(mo)},
                                        std::chrono::day{static_cast<unsigned>(d)}};
  // ymd.ok() rejects days the month does not have, such as day 31 in a 30-day month, and second 60
  // is refused as well.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) {
    return false;
  }
  // The fields are taken as UTC; no zone offset is applied.
  out = helpers::Time{std::chrono::sys_days{ymd}} + std::chrono::hours{h} +
        std::chrono::minutes{mi} + std::chrono::seconds{sec};
  return true;
}

// The other time texts SQLite drivers write into DATETIME columns.
constexpr std::string_view kTimeLayouts[] = {
    "2006-01-02 15:04:05.999999999-07:00",
    "2006-01-02T15:04:05.999999999-07:00",
    "2006-01-02 15:04:05.999999999",
    "2006-01-02T15:04:05.999999999",
    "2006-01-02 15:04",
    "2006-01-02T15:04",
    "2006-01-02",
};

helpers::Error timeColumn(const Statement& s, int col, helpers::Time& out) {
  switch (s.Type(col)) {
    case ColumnType::Text: {
      const std::string_view text = s.Text(col);
      if (parseDateTimeFast(text, out)) {
        return {};
      }
      // The layouts are tried in the listed order with UTC passed as the zone, and the first
      // layout that parses gives the time.
      for (const auto layout : kTimeLayouts) {
        if (auto t = helpers::ParseTime(layout, text, helpers::Zone::UTC())) {
          out = *t;
          return {};
        }
      }
      return helpers::Errorf("cannot read {} as a time", helpers::Quote(text));
    }
    case ColumnType::Integer:  // Unix seconds
      out = helpers::Time{std::chrono::seconds{s.Int64(col)}};
      return {};
    case ColumnType::Null:
      return helpers::Error::New("NULL is not a time");
    default:
      return helpers::Error::New("not a time");
  }
}

helpers::Error intColumn(const Statement& s, int col, int& out) {
  std::int64_t v = 0;
  switch (s.Type(col)) {
    case ColumnType::Integer:
      v = s.Int64(col);
      break;
    case ColumnType::Float: {
      const double d = s.Double(col);
      // The round trip through int64 accepts only whole values: 3.0 becomes 3, while 3.5 comes
      // back as 3 and is refused.
      if (d != static_cast<double>(static_cast<std::int64_t>(d))) {
        return helpers::Errorf("{} is not an integer", helpers::FormatFloat(d));
      }
      v = static_cast<std::int64_t>(d);
      break;
    }
    case ColumnType::Text: {
      auto parsed = helpers::ParseInt(s.Text(col), 10, 64);
      if (!parsed) {
        return parsed.error();
      }
      v = *parsed;
      break;
    }
    case ColumnType::Null:
      return helpers::Error::New("NULL is not an integer");
    default:
      return helpers::Error::New("not an integer");
  }
  // The value is read as 64-bit first and narrowed only after this check, so 3000000000 is
  // reported as out of range instead of wrapping.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    return helpers::Errorf("{} is out of range", v);
  }
  out = static_cast<int>(v);
  return {};
}

helpers::Error floatColumn(const Statement& s, int col, float& out) {
  switch (s.Type(col)) {
    case ColumnType::Float:
      // Narrowing to float rounds, so doubles and large integers can lose digits.
      out = static_cast<float>(s.Double(col));
      return {};
    case ColumnType::Integer:
      out = static_cast<float>(s.Int64(col));
      return {};
    case ColumnType::Text: {
      auto parsed = helpers::ParseFloat32(s.Text(col));
      if (!parsed) {
        return parsed.error();
      }
      out = *parsed;
      return {};
    }
    case ColumnType::Null:
      return helpers::Error::New("NULL is not a number");
    default:
      return helpers::Error::New("not a number");
  }
}

}  // namespace

helpers::Error textColumn(const Statement& s, int col, std::string& out) {
  switch (s.Type(col)) {
    case ColumnType::Text:
    // Blobs are read through Text as well. Every type not listed here, NULL included, gets the
    // same error.
    case ColumnType::Blob:
      out.assign(s.Text(col));
      return {};
    case ColumnType::Integer:
      out = helpers::TextOf(s.Int64(col));
      return {};
    case ColumnType::Float:
      out = helpers::FormatFloat(s.Double(col));
      return {};
    default:
      return helpers::Error::New("NULL is not a text");
  }
}

namespace {

helpers::Error boolColumn(const Statement& s, int col, bool& out) {
  switch (s.Type(col)) {
    case ColumnType::Integer: {
      const std::int64_t v = s.Int64(col);
      // Only 0 and 1 are accepted; 2 or -1 is an error, not true.
      if (v != 0 && v != 1) {
        return helpers::Errorf("{} is not a boolean", v);
      }
      out = v == 1;
      return {};
    }
    case ColumnType::Text: {
      const std::string_view t = s.Text(col);
      // The text must match one spelling exactly, so " true" or "yes" is an error.
      for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
        if (t == yes) {
          out = true;
          return {};
        }
      }
      for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
        if (t == no) {
          out = false;
          return {};
        }
      }
      return helpers::Errorf("{} is not a boolean", helpers::Quote(t));
    }
    case ColumnType::Null:
      return helpers::Error::New("NULL is not a boolean");
    default:
      return helpers::Error::New("not a boolean");
  }
}

helpers::Error columnError(std::string_view table, const Statement& s, int idCol,
                           std::string_view column, const helpers::Error& err) {
  // The id column is read as text for the message, whatever its stored type.
  return helpers::Wrapf(err, "{} row {}: column {}", table, s.Text(idCol), column);
}

}  // namespace

// Fills r from a sensor-log row (columns as BuildSensorLogSQL selects them).
helpers::Error convertSensorRow(const Statement& s, bool withKsuid, DBSensorLogRecord& r) {
  int c = 0;
  // The optional ksuid column comes first and shifts every later column by one. So id is column 8
  // with it and 7 without, and it is always the last column read.
  const int idCol = withKsuid ? 8 : 7;
  auto check = [&](std::string_view column, helpers::Error err) {
    // Passes a success through untouched and wraps only real errors.
    return err ? columnError("sensorlog", s, idCol, column, err) : helpers::Error{};
  };
  helpers::Error err;
  if (withKsuid) {
    if ((err = check("ksuid", textColumn(s, c++, r.Ksuid)))) return err;
  } else {
    // Cleared so that r keeps no ksuid from an earlier fill.
    r.Ksuid.clear();
  }
  if ((err = check("utctime", timeColumn(s, c++, r.Utctime)))) return err;
  if ((err = check("timezoneOffset", intColumn(s, c++, r.TimezoneOffset)))) return err;
  if ((err = check("locationID", intColumn(s, c++, r.LocationID)))) return err;
  if ((err = check("sensorName", textColumn(s, c++, r.SensorName)))) return err;
  if ((err = check("sensorValue", floatColumn(s, c++, r.SensorValue)))) return err;
  if ((err = check("sensorStatus", textColumn(s, c++, r.SensorStatus)))) return err;
  if ((err = check("uploaded", boolColumn(s, c++, r.Uploaded)))) return err;
  // c is 7 or 8 here, the same column as idCol.
  return check("id", intColumn(s, c++, r.ID));
}

helpers::Error convertActivityRow(const Statement& s, DBActivityLogRecord& r) {
  auto check = [&](std::string_view column, helpers::Error err) {
    // The columns are fixed at 0 to 5, and the row id for the message is read from column 6.
    return helpers::Wrapf(err, "activity row {}: column {}", s.Text(6), column);
  };
  helpers::Error err;
  if ((err = check("utctime", timeColumn(s, 0, r.Utctime)))) return err;
  if ((err = check("timezoneOffset", intColumn(s, 1, r.TimezoneOffset)))) return err;
  if ((err = check("userID", textColumn(s, 2, r.UserID)))) return err;
  if ((err = check("activityID", intColumn(s, 3, r.ActivityID)))) return err;
  if ((err = check("activity", textColumn(s, 4, r.Activity)))) return err;
  return check("data", textColumn(s, 5, r.Data));
}

}  // namespace halStorage
