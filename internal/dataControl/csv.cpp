/*
 * Turns the sensor log into a CSV file. exportCSV opens the export target, and csvLines first
 * writes the serial line. It then walks the rows once, gathering consecutive rows with the same
 * UTC time into one line. Each line's channels are sorted by sortList, and a header line is
 * written before the line whenever the sorted names differ from the last header's. Each channel's
 * decimals and unit come from decPlacesFromSpec, looked up once per name, and its value text from
 * csvValueText. Every record goes through appendCSVRecord into one reused string handed to the
 * file. A stop request, a read error or a write error ends the walk early; otherwise the file is
 * committed.
 */
#include "internal/dataControl/csv.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include <fmt/format.h>

#include "internal/common/timeHelpers.hpp"
#include "internal/dataControl/exportFiles.hpp"
#include "internal/dataControl/exportTarget.hpp"
#include "internal/dataControl/xmlGenerator/xmlGenerator.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"

namespace dataControl {
namespace {

constexpr std::string_view kSerialLabel = "Kestle Serial Number:";
constexpr std::string_view kStatusHeader =
    "Status(f:fail a:aging w:warming-up z:zerocal c:spancal)";
// Kept with a trailing '/', which getDataRow strips before putting the note into the status field.
constexpr std::string_view kLocationNote = "Unexpected Location change mid-row/";

// The texts of the values that have no digits.
const char* nonFiniteText(float v) {
  // Only ever called for non-finite values, so anything that is not NaN is an infinity and its
  // sign picks the text.
  if (std::isnan(v)) {
    return "NaN";
  }
  return v > 0 ? "+Inf" : "-Inf";
}

// The shortest digits that read back as the same float, laid out without an exponent.
std::string shortestFixed(float v) {
  char buf[64];
  // Without a precision, scientific to_chars gives the shortest digits that read back as the same
  // float, for example 412.5f becomes "4.125e+02". The mantissa digits and the exponent are then
  // pulled out and laid out again without an exponent.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // "-1.2345e+06"
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  std::string_view expText = sci.substr(e + 1);
  if (!expText.empty() && expText.front() == '+') {
    expText.remove_prefix(1);
  }
  int exp = 0;
  std::from_chars(expText.data(), expText.data() + expText.size(), exp);

  // A value below 1: digits "1" with exp -5 give "0." followed by four zeros and "1", which is
  // "0.00001".
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
    return out;
  }
  const auto intDigits = static_cast<std::size_t>(exp) + 1;
  // Every digit lies in the integer part. 1e30f gives digits "1" with 31 integer places, so 30
  // zeros are padded; 0.0f gives "0e+00", which becomes "0".
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
    return out;
  }
  // The point falls inside the digits: "4125" with exp 2 splits into "412", ".", "5".
  out.append(digits, 0, intDigits);
  out.push_back('.');
  out.append(digits, intDigits);
  return out;
}

// White space as the first character of a field.
bool beginsWithSpace(std::string_view s) {
  // The first UTF-8 rune is decoded rather than the first byte being tested, so a multi-byte space
  // such as a no-break space also forces quotes.
  return !s.empty() && helpers::IsSpace(helpers::DecodeRune(s).first);
}

bool fieldNeedsQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos || beginsWithSpace(field);
}

// The line being gathered and the header last written.
struct lineState {
  // The UTC time shared by the rows of the line. A row with any other time closes the line and
  // starts the next one.
  helpers::Time time{};
  int offset = 0;  // minutes
  std::string location{};
  // Stays empty until a row of the line has a location different from the line's first row. It
  // then holds kLocationNote, so later changes add nothing more.
  std::string note{};
  std::vector<std::string> names{};  // of the last header, in column order
};

// Writes the lines of one CSV export.
class csvLines {
 public:
  // Holds references to the file and the context, so both must outlive this object. prefix_ starts
  // every error it logs.
  csvLines(exportTarget& file, const exportFileContext& ctx, std::string prefix)
      : file_(file), ctx_(ctx), prefix_(std::move(prefix)) {}

  // The serial line. A write error is returned as it is.
  helpers::Error writeCSVHeaderLines() {
    fields_.assign({std::string(kSerialLabel), ctx_.serial});
    return writeRecord();
  }

  // One line per logging boundary, headers where the channels change.
  helpers::Error writeCSVSensLogLines(const exportRowSource& rows) {
    // Makes the first row open a line even when its time equals the default state_.time.
    bool first = true;
    helpers::Error stopErr;
    const helpers::Error readErr = rows([&](const tphalStorage::DBSensorLogRecord& row) {
      // Checked before each row is taken, so no row after a stop is gathered. Returning false ends
      // the row source.
      if (ctx_.stop.stop_requested()) {
        logError("Ctx:", ErrExportCancelled);
        stopErr = ErrExportCancelled;
        return false;
      }
      std::string location = xmlGenerator::LocationText(row.LocationID);
      // A new time closes the gathered line. It is written while state_ still describes it, and
      // only after that is state_ reset for this row. On the first row list_ is empty, so nothing
      // is written.
      if (first || row.Utctime != state_.time) {
        first = false;
        if (helpers::Error err = writeNextRow()) {
          logError("Write-Row:", err);
          stopErr = err;
          return false;
        }
        state_.time = row.Utctime;
        state_.offset = row.TimezoneOffset;
        state_.location = std::move(location);
        state_.note.clear();
        list_.clear();
      } else if (location != state_.location && state_.note.empty()) {
        state_.note = kLocationNote;
      }
      const unitDecPl& format = formatOf(row.SensorName);
      list_.push_back({row.SensorName, csvValueText(row.SensorValue, format.decPts), format.unit,
                       row.SensorStatus});
      return true;
    });
    // A stop or write error takes precedence over whatever the source reports after the visitor
    // told it to stop.
    if (stopErr) {
      return stopErr;
    }
    // On a read error the function returns before the last gathered line is written.
    if (readErr) {
      logError("Read-Rows:", readErr);
      return readErr;
    }
    // Nothing later closes the last line, so it is written here. With an empty log list_ is empty
    // and no line is added.
    if (helpers::Error err = writeNextRow()) {
      // The file keeps the failure and reports it again when it is committed.
      logError("Write-Last-Row:", err);
    }
    return {};
  }

 private:
  template <typename... Args>
  void logError(const Args&... args) {
    if (ctx_.logger != nullptr) {
      ctx_.logger->Error(prefix_, args...);
    }
  }

  const unitDecPl& formatOf(const std::string& name) {
    // The returned reference stays valid after later inserts, because rehashing an unordered_map
    // does not move its elements.
    auto it = formats_.find(name);
    if (it == formats_.end()) {
      it = formats_.emplace(name, decPlacesFromSpec(ctx_.specs, name)).first;
    }
    return it->second;
  }

  // Writes the gathered line, after a header when its channels differ from the last one's.
  helpers::Error writeNextRow() {
    if (list_.empty()) {
      return {};
    }
    // Sorting happens before the comparison, so the same channels logged in a different order
    // still count as unchanged.
    sortList(list_);
    if (checkForSensorListChange()) {
      // The header has to go out before getDataRow runs, because both use fields_ and the data
      // line overwrites it.
      if (helpers::Error err = writeRecord()) {
        return err;
      }
    }
    getDataRow();
    return writeRecord();
  }

  // True, with the header line in fields_, when the line's channels are not those of the
  // last header.
  bool checkForSensorListChange() {
    // The four-iterator std::equal also compares lengths, so a line with fewer channels gets a new
    // header. Before the first header names is empty, so the first line always gets one.
    const bool same = std::equal(
        list_.begin(), list_.end(), state_.names.begin(), state_.names.end(),
        [](const logDataForCSVRow& ch, const std::string& name) { return ch.SensorName == name; });
    if (same) {
      return false;
    }
    state_.names.clear();
    fields_.assign({"UTC time", "Local time", "LocationID"});
    for (const auto& ch : list_) {
      state_.names.push_back(ch.SensorName);
      fields_.push_back(fmt::format("{} ({})", ch.SensorName, ch.SensorUnit));
    }
    fields_.emplace_back(kStatusHeader);
    return true;
  }

  // The data line of the gathered channels, into fields_.
  void getDataRow() {
    fields_.clear();
    fields_.push_back(common::CSVTime(state_.time));
    // Local time is UTC plus the row's offset in minutes. For example, 10:00 with 330 gives 15:30,
    // and 10:45 with -300 gives 05:45.
    fields_.push_back(common::CSVTime(state_.time + std::chrono::minutes{state_.offset}));
    fields_.push_back(state_.location);
    std::string status;
    for (const auto& ch : list_) {
      fields_.push_back(ch.SensorValue);
      // Status letters are joined in column order with no separator: NO2 "f" then O3 "w" gives
      // "fw".
      status += ch.SensorStatus;
    }
    if (!state_.note.empty()) {
      std::string_view note = state_.note;
      if (note.ends_with('/')) {
        note.remove_suffix(1);
      }
      // The note follows the letters after one space, or stands alone when no channel has a
      // letter.
      if (!status.empty()) {
        status += ' ';
      }
      status += note;
    }
    fields_.push_back(std::move(status));
  }

  helpers::Error writeRecord() {
    // line_ is reused for every record, so only its contents are cleared before each new record.
    line_.clear();
    appendCSVRecord(line_, fields_);
    return file_.Write(line_);
  }

  exportTarget& file_;
  const exportFileContext& ctx_;
  const std::string prefix_;
  lineState state_{};
  // The channels of the line being gathered, in reading order until writeNextRow sorts them.
  std::vector<logDataForCSVRow> list_{};
  std::unordered_map<std::string, unitDecPl> formats_{};
  // Carries either the header or the data line from its builder to writeRecord.
  std::vector<std::string> fields_{};
  std::string line_{};
};

}  // namespace

unitDecPl decPlacesFromSpec(const tpconfig::SensorSpecs& specs, const std::string& rawName) {
  const auto it = specs.find(rawName);
  if (it == specs.end() || it->second.Unit == tpsensor::SensorUnit::Unknown ||
      it->second.DecPlaces == -1) {
    return {-1, "unknown"};
  }
  // In 64 bits: the shifts must not overflow whatever the file said.
  const long long places = it->second.DecPlaces;
  long long decPts = 0;
  std::string unit;
  switch (it->second.Unit) {
    case tpsensor::SensorUnit::Ppm:
      decPts = places;
      unit = "PPM";
      break;
    case tpsensor::SensorUnit::Ppb:
      // ppb values are held in ppm, one thousandth of the number, so three more decimals keep the
      // same resolution: 2 becomes 5.
      decPts = places + 3;
      unit = "PPM";
      break;
    case tpsensor::SensorUnit::MgPerM3:
      // mg/m³ values are held in µg/m³, a thousand times the number, so three fewer decimals are
      // needed: 4 becomes 1, and 1 is clamped to 0.
      decPts = std::max(places - 3, 0LL);
      unit = "ug/m3";
      break;
    case tpsensor::SensorUnit::UgPerM3:
      decPts = places;
      unit = "ug/m3";
      break;
    default:
      decPts = std::max(places, 0LL);
      unit = "unknown";
      break;
  }
  // The cap is applied last. A DecPlaces of INT_MAX in ppb becomes INT_MAX+3 in 64 bits and is
  // then cut to 149.
  return {static_cast<int>(std::min<long long>(decPts, kMaxCSVDecimals)), std::move(unit)};
}

std::string csvValueText(float value, int decPts) {
  if (!std::isfinite(value)) {
    return nonFiniteText(value);
  }
  if (decPts < 0) {
    return shortestFixed(value);
  }
  // Sign, up to 39 integer digits, the point and the decimals.
  char buf[64 + kMaxCSVDecimals];
  // Fixed format with a precision rounds the float's exact binary value. So 0.125f with 2 decimals
  // gives "0.12", and 0.1f with 10 gives "0.1000000015".
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                 std::min(decPts, kMaxCSVDecimals));
  return std::string(buf, res.ptr);
}

std::pair<std::string, float> splitTextNum(std::string_view name) {
  std::size_t i = name.size();
  // Scans back over digits and '.'. For "PM2.5" it stops with i at 2, just after "PM".
  while (i > 0 && ((name[i - 1] >= '0' && name[i - 1] <= '9') || name[i - 1] == '.')) {
    --i;
  }
  // A name made wholly of digits and dots, or an empty one, stays all text with 0, as "123" does.
  if (i == 0) {
    return {std::string(name), 0.0f};
  }
  const std::string_view num = name.substr(i);
  float value = 0;
  // num is empty when the name ends in neither digits nor a dot, as "RH" does. An unreadable run
  // such as "1.2.3" leaves the number at 0.
  if (!num.empty()) {
    if (const auto v = helpers::ParseFloat32(num)) {
      value = *v;
    }
  }
  return {std::string(name.substr(0, i)), value};
}

void sortList(std::vector<logDataForCSVRow>& list) {
  if (list.size() < 2) {
    return;
  }
  struct key {
    std::string text;
    float number = 0;
  };
  // Keys are built once, outside the comparator. An index permutation is sorted, so each record is
  // moved only once.
  std::vector<key> keys;
  keys.reserve(list.size());
  bool pmrspSeen = false;
  for (const auto& ch : list) {
    // The respirable fraction sorts where PM4 would; the name itself is left alone.
    const bool asPM4 = !pmrspSeen && ch.SensorName == "PMrsp";
    pmrspSeen = pmrspSeen || asPM4;
    auto [text, number] = splitTextNum(asPM4 ? std::string_view("PM4") : ch.SensorName);
    keys.push_back({std::move(text), number});
  }
  std::vector<std::size_t> order(list.size());
  std::iota(order.begin(), order.end(), 0);
  // A stable sort keeps equal keys in reading order, for example a PM4 and the first PMrsp.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (keys[a].text != keys[b].text) {
      return keys[a].text < keys[b].text;
    }
    return keys[a].number < keys[b].number;
  });
  std::vector<logDataForCSVRow> sorted;
  sorted.reserve(list.size());
  for (const std::size_t i : order) {
    sorted.push_back(std::move(list[i]));
  }
  list = std::move(sorted);
}

void appendCSVRecord(std::string& out, std::span<const std::string> fields) {
  bool firstField = true;
  for (const auto& field : fields) {
    if (!firstField) {
      out.push_back(',');
    }
    firstField = false;
    if (!fieldNeedsQuotes(field)) {
      out += field;
      continue;
    }
    out.push_back('"');
    for (const char c : field) {
      // Each inner quote is doubled, so say "hi" becomes "say ""hi""" inside the outer quotes.
      if (c == '"') {
        out.push_back('"');
      }
      out.push_back(c);
    }
    out.push_back('"');
  }
  // CR LF ends every record, including one with no fields.
  out += "\r\n";
}

exportFileResult exportCSV(const exportFileContext& ctx, const exportRowSource& rows) {
  const std::string path = exportFilePath(ctx, ".csv");
  // Starts every error line this export logs.
  const std::string prefix = fmt::format("writing csv to \"{}\":", path);
  exportTarget file(path, kCSVBufferSize, ctx.logger);
  if (helpers::Error err = file.Open()) {
    // The open failure is logged here because csvLines, which logs the later errors, does not
    // exist yet.
    if (ctx.logger != nullptr) {
      ctx.logger->Error(prefix, err);
    }
    return {path, err};
  }
  csvLines lines(file, ctx, prefix);
  // A write error on the serial line is returned without a log line.
  if (helpers::Error err = lines.writeCSVHeaderLines()) {
    return {path, err};
  }
  if (helpers::Error err = lines.writeCSVSensLogLines(rows)) {
    return {path, err};
  }
  if (helpers::Error err = file.Commit()) {
    // Commit failures, such as a rename that cannot replace a folder, are logged with "Flush
    // error:".
    if (ctx.logger != nullptr) {
      ctx.logger->Error(prefix, "Flush error:", err);
    }
    return {path, err};
  }
  return {path, {}};
}

}  // namespace dataControl
