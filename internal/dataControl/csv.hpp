// The building blocks of the CSV export: one line per logging boundary with one column per channel,
// a header line whenever the set of channels changes, values with the decimals of the sensor
// table (sensorSpec.csv).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"

namespace dataControl {

// The size of the file buffer the CSV lines go through.
inline constexpr std::size_t kCSVBufferSize = 128 * 1024;

// The most decimals a value is written with. A 32-bit float's exact value never has more
// than 149 digits after the point, so further digits could only be zeros.
inline constexpr int kMaxCSVDecimals = 149;

// One channel of a line.
struct logDataForCSVRow {
  std::string SensorName{};
  std::string SensorValue{};  // already formatted
  std::string SensorUnit{};
  std::string SensorStatus{};
};

// The format of one channel's values: decimals (-1: the shortest form that reads back as
// the same float) and the unit of its header.
struct unitDecPl {
  int decPts = -1;
  std::string unit{};
};

// The format of a raw channel from its sensor-table row. The stored values are in ppm and
// µg/m³, so a row in ppb or mg/m³ shifts its decimals to keep the resolution:
//   no entry, Unit unknown or DecPlaces -1 → -1 "unknown"; ppm → DecPlaces "PPM";
//   ppb → DecPlaces+3 "PPM"; mg/m³ → DecPlaces-3 (at least 0) "ug/m3"; µg/m³ → DecPlaces
//   "ug/m3"; any other unit → DecPlaces (at least 0) "unknown".
// The decimals are capped at kMaxCSVDecimals.
unitDecPl decPlacesFromSpec(const tpconfig::SensorSpecs& specs, const std::string& rawName);

// A value as written in a column: fixed notation with decPts decimals, the nearest such
// decimal to the float's exact value; with a negative decPts the fewest digits that read
// back as the same float, still in fixed notation ("0.00001", "1000000"). "NaN", "+Inf"
// and "-Inf" for the values that have no digits.
std::string csvValueText(float value, int decPts);

// The sort key of a channel name: the number part is the longest run of digits and "." at
// the end of the name, read as a float (0 when empty or unreadable), the text part the rest;
// a name made only of such a run is all text. "PM2.5" → ("PM", 2.5), "H2S" → ("H2S", 0).
std::pair<std::string, float> splitTextNum(std::string_view name);

// Puts the channels of a line in column order: by the text part of the name in byte order,
// then by the number part. The first "PMrsp" sorts as "PM4" (between PM2.5 and PM10). Equal
// keys keep their order, so of "PMrsp" and "PM4" in one line the one read first comes first.
void sortList(std::vector<logDataForCSVRow>& list);

// Appends one CSV record: the fields separated by ",", CR LF at the end. A field is put in
// double quotes (inner quotes doubled) only when it holds a comma, a double quote, CR or LF,
// or begins with white space.
void appendCSVRecord(std::string& out, std::span<const std::string> fields);

}  // namespace dataControl
