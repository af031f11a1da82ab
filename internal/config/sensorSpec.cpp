#include "internal/config/sensorSpec.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/platform/fileRead.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace config {

namespace {

// A line and its line end must fit into this many bytes; a longer line ends the reading.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Lines of this many characters or fewer carry no row.
constexpr std::size_t kMinRowChars = 5;
// RawName, DisplayName, Type, SensorUnit, DecPlaces, Molecular Weight, Sensorcode,
// DefAlarm, DefWarning (Notes and anything after it are optional).
constexpr std::size_t kMinFields = 9;

enum Column : std::size_t {
  kRawName = 0,
  kDisplayName = 1,
  kType = 2,
  kUnit = 3,
  kDecPlaces = 4,
  kMolWeight = 5,
  kDefAlarm = 7,
  kDefWarning = 8,
};

// Reads the next line without its line end ("\n" or "\r\n").
enum class LineRead { Line, End, TooLong };

LineRead readLine(std::streambuf& sb, std::string& line) {
  line.clear();
  for (;;) {
    const int c = sb.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      return line.empty() ? LineRead::End : LineRead::Line;
    }
    if (c == '\n') {
      break;
    }
    if (line.size() + 1 >= kMaxLineBytes) {
      return LineRead::TooLong;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return LineRead::Line;
}

// The warning for a row with a field that does not read: the row, then the error on a line of
// its own (the blanks around the break are those of the two lines' words joined by blanks).
void warnImproper(dbg::Logger& logger, std::string_view field, std::string_view line,
                  const helpers::Error& err) {
  logger.Warning(dbg::Lines().Add("  Improper", field, "in line", line, "").Add("", err));
}

// Reads one row; false when the row is dropped.
bool parseRow(std::string_view line, const std::vector<std::string_view>& fields,
              tpconfig::SensorSpec& spec, dbg::Logger& logger) {
  spec.DisplayName = std::string(helpers::TrimSpace(fields[kDisplayName]));
  spec.Type = tpsensor::StrToSensorType(helpers::TrimSpace(fields[kType]));
  spec.Unit = tpsensor::StrToUnitType(helpers::TrimSpace(fields[kUnit]));

  spec.DecPlaces = -1;
  const std::string_view dec = helpers::TrimSpace(fields[kDecPlaces]);
  if (const auto n = helpers::Atoi(dec); n && *n >= 0 && *n <= tpconfig::kMaxDecPlaces) {
    spec.DecPlaces = static_cast<int>(*n);
  }

  if (const std::string_view mw = helpers::TrimSpace(fields[kMolWeight]); !mw.empty()) {
    const auto v = helpers::ParseFloat32(mw);
    if (!v) {
      warnImproper(logger, "molecular weight", line, v.error());
      return false;
    }
    spec.MolecularWeight = *v;
  }

  const auto alarm = helpers::ParseFloat32(helpers::TrimSpace(fields[kDefAlarm]));
  if (!alarm) {
    warnImproper(logger, "DefAlarm", line, alarm.error());
    return false;
  }
  spec.DefaultAlarm = *alarm;

  const auto warning = helpers::ParseFloat32(helpers::TrimSpace(fields[kDefWarning]));
  if (!warning) {
    warnImproper(logger, "DefWarning", line, warning.error());
    return false;
  }
  spec.DefaultWarning = *warning;
  return true;
}

}  // namespace

tpconfig::SensorSpecs ParseSensorSpecs(std::istream& in, dbg::Logger& logger) {
  tpconfig::SensorSpecs specs;
  logger.Trace("Sensor Specifications data:");
  int order = 0;
  std::string raw;
  std::streambuf* sb = in.rdbuf();
  while (sb != nullptr && readLine(*sb, raw) == LineRead::Line) {
    std::string_view line = raw;
    line = helpers::TrimSpace(line.substr(0, line.find('#')));
    if (helpers::RuneCount(line) <= kMinRowChars) {
      continue;
    }
    const std::vector<std::string_view> fields = helpers::Split(line, ",");
    if (fields.size() < kMinFields) {
      logger.Warning("  Improper line (insufficient columns):", line);
      continue;
    }
    logger.Trace("  spec:", line);

    const std::string_view rawName = helpers::TrimSpace(fields[kRawName]);
    if (rawName.empty()) {
      continue;
    }
    tpconfig::SensorSpec spec;
    if (!parseRow(line, fields, spec, logger)) {
      continue;
    }
    spec.DisplayOrder = order++;
    specs.insert_or_assign(std::string(rawName), std::move(spec));
  }
  logger.Info("Sensor specs file processed");
  if (specs.empty()) {
    logger.Warning("Sensor specs file is empty?");
  }
  return specs;
}

tpconfig::SensorSpecs ReadSensorSpecs(const std::string& path, dbg::Logger& logger) {
  // Only a regular file (a link to one is followed), read whole up to the limit: a FIFO or a
  // device in its place is refused unopened.
  auto content = platform::ReadSettingsFile(path);
  if (!content) {
    logger.Error("failed to open the sensor specs file", content.error());
    return {};
  }
  std::istringstream in(std::move(*content));
  return ParseSensorSpecs(in, logger);
}

}  // namespace config
