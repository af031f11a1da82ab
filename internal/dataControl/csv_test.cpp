/*
 * Checks the CSV export at two levels. The pure helpers are tested with tables of cases: decimals
 * and units from the sensor table, value text, name splitting and column order, and field quoting.
 * exportCSV is then run end to end through the ExportTest fixture, which supplies the context, row
 * builders, file listing, reading and log sink. The end-to-end tests compare the written bytes
 * exactly. They then cover failure paths: an unusable folder, objects planted at the temporary
 * name, a file size limit, a failed rename, a failing row source and a stop request. Several of
 * them expect no export file to be left.
 */
#include "internal/dataControl/csv.hpp"

#include <fnmatch.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "internal/dataControl/exportFiles.hpp"
#include "internal/dataControl/exportTarget.hpp"
#include "internal/dataControl/exportTestFixture.hpp"
#include "internal/testsupport/standIns.hpp"

namespace dataControl {
namespace {

using namespace dataControl::testing;
using tphalStorage::DBSensorLogRecord;
using tpsensor::SensorUnit;

// Must match the header's last column text byte for byte, since the export tests compare whole
// files.
constexpr std::string_view kStatus = "Status(f:fail a:aging w:warming-up z:zerocal c:spancal)";

// Builds a sensor-table row with only the two fields decPlacesFromSpec reads.
tpconfig::SensorSpec Spec(SensorUnit unit, int decPlaces) {
  tpconfig::SensorSpec s;
  s.Unit = unit;
  s.DecPlaces = decPlaces;
  return s;
}

TEST(CSVFormat, DecimalsAndUnitsFromTheSensorTable) {
  const tpconfig::SensorSpecs specs{
      {"PPM3", Spec(SensorUnit::Ppm, 3)},
      {"PPB2", Spec(SensorUnit::Ppb, 2)},
      {"MG4", Spec(SensorUnit::MgPerM3, 4)},
      {"MG1", Spec(SensorUnit::MgPerM3, 1)},
      {"UG0", Spec(SensorUnit::UgPerM3, 0)},
      {"NOUNIT", Spec(SensorUnit::Unknown, 2)},
      {"NODEC", Spec(SensorUnit::Ppm, -1)},
      {"ODD", Spec(static_cast<SensorUnit>(9), 2)},
      {"ODDNEG", Spec(static_cast<SensorUnit>(9), -4)},
      {"HUGE", Spec(SensorUnit::Ppb, std::numeric_limits<int>::max())},
  };
  struct Case {
    std::string name;
    int decPts;
    std::string unit;
  };
  // Worked shifts: PPB2 gives 2+3=5; MG4 gives 4-3=1; MG1 gives 1-3, clamped to 0. ODDNEG reaches
  // the default branch and is clamped from -4 to 0. HUGE adds 3 to INT_MAX in 64 bits and is
  // capped at kMaxCSVDecimals.
  const Case cases[] = {
      {"PPM3", 3, "PPM"},
      {"PPB2", 5, "PPM"},
      {"MG4", 1, "ug/m3"},
      {"MG1", 0, "ug/m3"},
      {"UG0", 0, "ug/m3"},
      {"NOUNIT", -1, "unknown"},
      {"NODEC", -1, "unknown"},
      {"ODD", 2, "unknown"},
      {"ODDNEG", 0, "unknown"},
      {"MISSING", -1, "unknown"},
      {"HUGE", kMaxCSVDecimals, "PPM"},
  };
  for (const auto& c : cases) {
    const unitDecPl f = decPlacesFromSpec(specs, c.name);
    EXPECT_EQ(f.decPts, c.decPts) << c.name;
    EXPECT_EQ(f.unit, c.unit) << c.name;
  }
}

TEST(CSVFormat, ValueTexts) {
  struct Case {
    float v;
    int decPts;
    std::string want;
  };
  // A non-negative decPts rounds the float's exact binary value to that many decimals. A negative
  // one gives the shortest digits that read back as the same float, always without an exponent.
  const Case cases[] = {
      {0.0123f, 5, "0.01230"},
      {0.05f, 3, "0.050"},
      {12.0f, 0, "12"},
      {0.1f, 10, "0.1000000015"},  // the float's exact value, not the decimal it came from
      {0.3f, 20, "0.30000001192092895508"},
      {0.125f, 2, "0.12"},  // exact ties go to the even digit
      {0.375f, 2, "0.38"},
      {2.5f, 0, "2"},
      {-1.005f, 2, "-1.00"},  // -1.00499999523...
      {-0.0f, 2, "-0.00"},
      {1e-5f, -1, "0.00001"},
      {0.1f, -1, "0.1"},
      {412.5f, -1, "412.5"},
      {0.0f, -1, "0"},
      {-3.25f, -4, "-3.25"},
      {16777216.0f, -1, "16777216"},
      {1e30f, -1, "1" + std::string(30, '0')},  // fewest digits, not the exact integer
      {1.5e-10f, -1, "0.00000000015"},
      {std::numeric_limits<float>::quiet_NaN(), 2, "NaN"},
      {std::numeric_limits<float>::infinity(), -1, "+Inf"},
      {-std::numeric_limits<float>::infinity(), 3, "-Inf"},
      {1.5f, kMaxCSVDecimals, "1.5" + std::string(kMaxCSVDecimals - 1, '0')},
      {std::numeric_limits<float>::denorm_min(), kMaxCSVDecimals,
       "0.00000000000000000000000000000000000000000000140129846432481707092372958328991613128026194"
       "187651577175706828388979108268586060148663818836212158203125"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csvValueText(c.v, c.decPts), c.want) << c.v << " " << c.decPts;
  }
}

TEST(CSVFormat, ColumnOrder) {
  struct Split {
    std::string name;
    std::string text;
    float number;
  };
  // "X1.2.3" splits off the run "1.2.3", which is unreadable, so the number is 0. "CO2." reads its
  // run "2." as 2. "T." reads "." as nothing and gets 0.
  const Split splits[] = {
      {"PM2.5", "PM", 2.5f}, {"PM10", "PM", 10},   {"NO2", "NO", 2}, {"H2S", "H2S", 0},
      {"RH", "RH", 0},       {"123", "123", 0},    {"", "", 0},      {"X1.2.3", "X", 0},
      {"T.", "T", 0},        {"CO2.", "CO", 2.0f},
  };
  for (const auto& s : splits) {
    const auto [text, number] = splitTextNum(s.name);
    EXPECT_EQ(text, s.text) << s.name;
    EXPECT_EQ(number, s.number) << s.name;
  }

  auto names = [](const std::vector<logDataForCSVRow>& list) {
    std::vector<std::string> out;
    for (const auto& ch : list) {
      out.push_back(ch.SensorName);
    }
    return out;
  };
  std::vector<logDataForCSVRow> list;
  // A scrambled input. Text parts sort in byte order (CO, NO, O, PM, RH), then PM1 < PM2.5 < PMrsp
  // as PM4 < PM10.
  for (const char* n : {"RH", "PM10", "PMrsp", "O3", "PM2.5", "CO2", "PM1", "NO2"}) {
    list.push_back({n, std::string("v") + n, "u", ""});
  }
  sortList(list);
  EXPECT_EQ(names(list),
            (std::vector<std::string>{"CO2", "NO2", "O3", "PM1", "PM2.5", "PMrsp", "PM10", "RH"}));
  // Whole records move, so every value stays with its own name.
  for (const auto& ch : list) {
    EXPECT_EQ(ch.SensorValue, "v" + ch.SensorName) << "a value left its channel";
  }

  // Both PMrsp and PM4 in one line: side by side, each keeping its own name and value.
  for (const auto& order : {std::vector<std::string>{"PM4", "PMrsp", "PM10"},
                            std::vector<std::string>{"PM10", "PMrsp", "PM4"}}) {
    list.clear();
    for (const auto& n : order) {
      list.push_back({n, "v" + n, "u", ""});
    }
    sortList(list);
    // Whichever of PM4 and PMrsp is read first, both sort before PM10 and neither takes the
    // other's value.
    EXPECT_EQ(list.back().SensorName, "PM10");
    for (const auto& ch : list) {
      EXPECT_EQ(ch.SensorValue, "v" + ch.SensorName);
    }
  }
}

TEST(CSVFormat, Quoting) {
  struct Case {
    std::vector<std::string> fields;
    std::string want;
  };
  // A trailing space needs no quotes, but a leading tab or no-break space does. A non-space
  // multi-byte character such as µ does not, and an empty field list gives a bare CR LF.
  const Case cases[] = {
      {{"a", "b c", ""}, "a,b c,\r\n"},
      {{"a,b"}, "\"a,b\"\r\n"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
      {{"two\nlines", "cr\r"}, "\"two\nlines\",\"cr\r\"\r\n"},
      {{" lead", "trail "}, "\" lead\",trail \r\n"},
      {{"\tx"}, "\"\tx\"\r\n"},
      {{"\xC2\xA0nbsp"}, "\"\xC2\xA0nbsp\"\r\n"},
      {{"\xC2\xB5g"}, "\xC2\xB5g\r\n"},
      {{}, "\r\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendCSVRecord(out, c.fields);
    EXPECT_EQ(out, c.want);
  }
}

class CSVExport : public ExportTest {
 protected:
  exportFileContext context() {
    exportFileContext ctx = ExportTest::context();
    // NO2 gets 3 decimals, O3 (ppb 2) gets 5, PM2.5 (mg/m³ 4) gets 1 and PM10 gets 0. RH has an
    // unknown unit and CO2 has no row, so both use the shortest form with the "unknown" unit.
    ctx.specs = {
        {"NO2", Spec(SensorUnit::Ppm, 3)},       {"O3", Spec(SensorUnit::Ppb, 2)},
        {"PM2.5", Spec(SensorUnit::MgPerM3, 4)}, {"PM10", Spec(SensorUnit::UgPerM3, 0)},
        {"RH", Spec(SensorUnit::Unknown, 1)},
    };
    return ctx;
  }
};

TEST_F(CSVExport, LinesHeadersAndColumns) {
  const auto t1 = At(2024, 5, 1, 10, 0);
  const auto t2 = At(2024, 5, 1, 10, 15);
  const auto t3 = At(2024, 5, 1, 10, 30);
  const auto t4 = At(2024, 5, 1, 10, 45);
  const auto t5 = At(2024, 5, 1, 11, 0);
  const std::vector<DBSensorLogRecord> rows{
      // Five channels in the log's own order.
      Row(t1, "O3", 0.0123f, "w", 1, 330),
      Row(t1, "NO2", 0.05f, "f", 1, 330),
      Row(t1, "PM10", 12, "", 1, 330),
      Row(t1, "PM2.5", 8.3f, "", 1, 330),
      Row(t1, "CO2", 412.5f, "", 1, 330),
      // The same channels: no new header.
      Row(t2, "CO2", 413, "", 1, 330),
      Row(t2, "PM2.5", 8.3f, "", 1, 330),
      Row(t2, "NO2", 0.051f, "", 1, 330),
      Row(t2, "O3", 0.0125f, "", 1, 330),
      Row(t2, "PM10", 13, "", 1, 330),
      // Fewer channels, and a location change within the line.
      Row(t3, "NO2", 0.052f, "", 1, 330),
      Row(t3, "CO2", 414, "f", 2, 330),
      // One channel at location 7, another zone.
      Row(t4, "NO2", 0.053f, "", 7, -300),
      // Channels without a usable sensor-table row, location 123.
      Row(t5, "RH", 45.5f, "z", 123, 330),
      Row(t5, "PMrsp", 3.5f, "", 123, 330),
      Row(t5, "NO2", 0.054f, "a", 123, 330),
      Row(t5, "PM1", 2.25f, "", 123, 330),
      Row(t5, "CO2", 415, "", 123, 330),
  };
  const exportFileResult res = exportCSV(context(), Rows(rows));
  ASSERT_FALSE(res.err) << res.err.Message();
  EXPECT_EQ(res.path, (root_ / "Kestle_ABC123_20240501-2215.csv").string());
  EXPECT_EQ(files(), std::vector<std::string>{"Kestle_ABC123_20240501-2215.csv"});

  const std::string status(kStatus);
  // t1 and t2 share one header. t3 has fewer channels, so a new header follows; its line keeps
  // location 01 and adds the note after "f". t4's offset of -300 gives local 05:45. At t5 PMrsp
  // sits between PM1 and RH, and the letters "a" and "z" join in column order.
  EXPECT_EQ(read(res.path),
            "Kestle Serial Number:,ABC123\r\n"
            "UTC time,Local time,LocationID,CO2 (unknown),NO2 (PPM),O3 (PPM),PM2.5 (ug/m3),"
            "PM10 (ug/m3)," +
                status +
                "\r\n"
                "2024-05-01 10:00:00,2024-05-01 15:30:00,01,412.5,0.050,0.01230,8.3,12,fw\r\n"
                "2024-05-01 10:15:00,2024-05-01 15:45:00,01,413,0.051,0.01250,8.3,13,\r\n"
                "UTC time,Local time,LocationID,CO2 (unknown),NO2 (PPM)," +
                status +
                "\r\n"
                "2024-05-01 10:30:00,2024-05-01 16:00:00,01,414,0.052,"
                "f Unexpected Location change mid-row\r\n"
                "UTC time,Local time,LocationID,NO2 (PPM)," +
                status +
                "\r\n"
                "2024-05-01 10:45:00,2024-05-01 05:45:00,07,0.053,\r\n"
                "UTC time,Local time,LocationID,CO2 (unknown),NO2 (PPM),PM1 (unknown),"
                "PMrsp (unknown),RH (unknown)," +
                status +
                "\r\n"
                "2024-05-01 11:00:00,2024-05-01 16:30:00,123,415,0.054,2.25,3.5,45.5,az\r\n");
}

TEST_F(CSVExport, LocationNoteWithoutLettersAndSerialQuoting) {
  const auto t = At(2024, 5, 1, 10, 0);
  // Three locations in one line still give a single note. No channel has a letter, so the status
  // field holds only the note.
  const std::vector<DBSensorLogRecord> rows{
      Row(t, "NO2", 0.05f, "", 3), Row(t, "O3", 0.02f, "", 4),
      Row(t, "PM10", 5, "", 5),  // a second change: still one note
  };
  exportFileContext ctx = context();
  // The comma in the serial forces quotes around that field.
  ctx.serial = "AB,C";
  const exportFileResult res = exportCSV(ctx, Rows(rows));
  ASSERT_FALSE(res.err) << res.err.Message();
  const std::string text = read(res.path);
  EXPECT_TRUE(text.starts_with("Kestle Serial Number:,\"AB,C\"\r\n")) << text;
  EXPECT_TRUE(
      text.ends_with("2024-05-01 10:00:00,2024-05-01 10:00:00,03,0.050,0.02000,5,"
                     "Unexpected Location change mid-row\r\n"))
      << text;
}

TEST_F(CSVExport, EmptyLogGivesTheSerialLineOnly) {
  const std::vector<DBSensorLogRecord> none;
  const exportFileResult res = exportCSV(context(), Rows(none));
  ASSERT_FALSE(res.err);
  // An empty log still writes the serial line, but no header, because no line was ever gathered.
  EXPECT_EQ(read(res.path), "Kestle Serial Number:,ABC123\r\n");
}

TEST_F(CSVExport, LargeLogGoesThroughTheBufferWhole) {
  // Far more than one buffer, so the file is written in many pieces.
  std::vector<DBSensorLogRecord> rows;
  // 20000 distinct minutes give 20000 data lines. With the serial line and a single header that
  // makes 2 + N line ends.
  for (int i = 0; i < 20000; ++i) {
    rows.push_back(Row(At(2024, 1, 1, 0, 0) + std::chrono::minutes{i}, "NO2",
                       static_cast<float>(i) / 1000, ""));
  }
  const exportFileResult res = exportCSV(context(), Rows(rows));
  ASSERT_FALSE(res.err);
  const std::string text = read(res.path);
  EXPECT_GT(text.size(), 2 * kCSVBufferSize);
  std::size_t lines = 0;
  for (char c : text) {
    lines += c == '\n' ? 1 : 0;
  }
  EXPECT_EQ(lines, 2u + rows.size());
  // The last row is minute 19999, which is 13 days 21:19 after the start, and its value 19.999 is
  // written with NO2's 3 decimals.
  EXPECT_TRUE(text.ends_with("2024-01-14 21:19:00,2024-01-14 21:19:00,01,19.999,\r\n"));
}

TEST_F(CSVExport, TemporaryNameIsNotAnExportName) {
  // The temporary name gets a leading dot and a ".tmp" suffix, so it matches neither export name
  // pattern below.
  const std::string tmp = temporaryExportPath((root_ / "Kestle_A_20240501-1015.csv").string());
  EXPECT_EQ(tmp, (root_ / ".Kestle_A_20240501-1015.csv.tmp").string());
  const std::string name = fs::path(tmp).filename().string();
  EXPECT_NE(::fnmatch("Kestle_*.csv", name.c_str(), 0), 0);
  EXPECT_NE(::fnmatch("Kestle_*.sync", name.c_str(), 0), 0);
}

// Whatever the stick holds at the temporary name is replaced, never opened: a FIFO nobody
// reads does not stop the export, a link does not lead the export to write elsewhere.
TEST_F(CSVExport, AnythingAtTheTemporaryNameIsReplaced) {
  const std::string tmp = (root_ / ".Kestle_ABC123_20240501-2215.csv.tmp").string();
  const testsupport::TempDir elsewhere("elsewhere");
  const std::string target = elsewhere / "lumbra.sl3";
  std::ofstream(target) << "database";
  const std::vector<DBSensorLogRecord> rows{Row(At(2024, 5, 1, 10, 0), "NO2", 1)};
  // For each kind of object planted at the temporary name, the export must return. Only a folder
  // there makes the open fail; every other kind ends with just the final file.
  for (const testsupport::StandInCase& c : testsupport::kStandIns) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    testsupport::PlantStandIn(c.kind, tmp, target);
    exportFileResult res;
    testsupport::ExpectReturns([&] { res = exportCSV(context(), Rows(rows)); }, tmp);
    if (c.kind == testsupport::StandIn::Folder) {
      EXPECT_EQ(res.err.Message(), "open " + tmp + ": file exists");
      continue;
    }
    EXPECT_FALSE(res.err) << res.err.Message();
    EXPECT_NE(read(res.path).find("NO2"), std::string::npos);
    EXPECT_EQ(files(), std::vector<std::string>{"Kestle_ABC123_20240501-2215.csv"});
  }
  // The file the planted object pointed at must be unchanged afterwards.
  EXPECT_EQ(read(target), "database");
}

TEST_F(CSVExport, FolderThatCannotBeWritten) {
  exportFileContext ctx = context();
  ctx.folder = (root_ / "missing").string();
  const std::vector<DBSensorLogRecord> rows{Row(At(2024, 5, 1, 10, 0), "NO2", 1)};
  exportFileResult res = exportCSV(ctx, Rows(rows));
  ASSERT_TRUE(res.err);
  EXPECT_EQ(res.path, (root_ / "missing" / "Kestle_ABC123_20240501-2215.csv").string());
  EXPECT_EQ(res.err.Message(), "open " + (root_ / "missing").string() +
                                   "/.Kestle_ABC123_20240501-2215.csv.tmp: no such file or "
                                   "directory");
  // The open failure is logged with the export's prefix, which carries the final path.
  EXPECT_TRUE(sink_.Contains("level=error msg=writing csv to \"" + res.path + "\": open "))
      << ::testing::PrintToString(sink_.Messages());

  // A file where the folder should be.
  std::ofstream(root_ / "plain") << "x";
  // An ordinary file where the folder should be makes the open fail with "not a directory".
  ctx.folder = (root_ / "plain").string();
  res = exportCSV(ctx, Rows(rows));
  ASSERT_TRUE(res.err);
  EXPECT_TRUE(res.err.Message().ends_with("not a directory")) << res.err.Message();
}

TEST_F(CSVExport, FullDiskLeavesNoFile) {
  std::vector<DBSensorLogRecord> rows;
  for (int i = 0; i < 20000; ++i) {
    rows.push_back(Row(At(2024, 1, 1, 0, 0) + std::chrono::minutes{i}, "NO2", 1.5f, "f"));
  }
  // The limits hit before the first write, inside the first buffer and just past one buffer. The
  // message is always the bare write error, because exportCSV does not wrap errors.
  for (rlim_t limit : {rlim_t{0}, rlim_t{1000}, rlim_t{kCSVBufferSize + 10}}) {
    const std::string err = exportWithFileSizeLimit(
        [&](const exportFileContext& ctx) { return exportCSV(ctx, Rows(rows)); }, limit);
    EXPECT_EQ(err,
              "write " + root_.string() + "/.Kestle_ABC123_20240501-2215.csv.tmp: file too large")
        << limit;
    EXPECT_TRUE(files().empty()) << ::testing::PrintToString(files());
  }
}

TEST_F(CSVExport, FailedRenameLeavesNoFile) {
  // A folder already holds the final name.
  fs::create_directory(root_ / "Kestle_ABC123_20240501-2215.csv");
  fs::create_directory(root_ / "Kestle_ABC123_20240501-2215.csv" / "inside");
  const std::vector<DBSensorLogRecord> rows{Row(At(2024, 5, 1, 10, 0), "NO2", 1)};
  const exportFileResult res = exportCSV(context(), Rows(rows));
  ASSERT_TRUE(res.err);
  EXPECT_TRUE(res.err.Message().starts_with("rename ")) << res.err.Message();
  EXPECT_EQ(files(), std::vector<std::string>{"Kestle_ABC123_20240501-2215.csv"});
  EXPECT_TRUE(sink_.Contains("Flush error: rename"));
}

TEST_F(CSVExport, ReadErrorLeavesNoFile) {
  const helpers::Error readErr = helpers::Errorf("database is locked");
  const exportRowSource failing = [&](const exportRowVisitor& visit) -> helpers::Error {
    visit(Row(At(2024, 5, 1, 10, 0), "NO2", 1));
    visit(Row(At(2024, 5, 1, 10, 15), "NO2", 2));
    return readErr;
  };
  const exportFileResult res = exportCSV(context(), failing);
  // The read error is returned unwrapped, and the two rows already read leave no file behind.
  EXPECT_EQ(res.err, readErr);
  EXPECT_TRUE(files().empty());
}

TEST_F(CSVExport, Cancellation) {
  const std::vector<DBSensorLogRecord> rows = MinuteRows(100);
  // Stopped while the rows are read: the row after the stop is not taken.
  int handed = 0;
  const exportFileResult res = exportCSV(context(), stoppingAt(rows, 10, handed));
  EXPECT_EQ(res.err, ErrExportCancelled);
  EXPECT_EQ(handed, 10);
  EXPECT_TRUE(files().empty());
  // The stop is logged with the "Ctx:" label before anything is committed.
  EXPECT_TRUE(sink_.Contains("Ctx: context canceled"));

  // Stopped before it began.
  const exportFileResult again = exportCSV(context(), Rows(rows));
  // Even with a plain row source the result is ErrExportCancelled, because the stop is seen when
  // the first row is checked.
  EXPECT_EQ(again.err, ErrExportCancelled);
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace dataControl
