#include "internal/config/sensorSpec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/standIns.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace config {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tpsensor::SensorType;
using tpsensor::SensorUnit;

// Each test gets a fresh fixture, so the sink starts empty; tests that parse several times in a
// loop call sink_.Clear() first, so one case's messages do not leak into the next.
class SensorSpecTest : public ::testing::Test {
 protected:
  tpconfig::SensorSpecs parse(const std::string& text) {
    std::istringstream in(text);
    return ParseSensorSpecs(in, log_);
  }
  // The warning and error messages, without the level prefix.
  std::vector<std::string> problems() const {
    std::vector<std::string> out;
    for (const std::string& m : sink_.Messages()) {
      // Trace and info lines are dropped, so checks on bad rows do not depend on the log level or
      // on the closing "processed" message.
      for (const char* prefix : {"level=warning msg=", "level=error msg="}) {
        if (m.starts_with(prefix)) {
          out.push_back(m.substr(std::string_view(prefix).size()));
        }
      }
    }
    return out;
  }

  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  // Declared after sink_ and clock_ on purpose: members are built in declaration order, so both
  // exist when the logger is constructed.
  logging::Logger log_{sink_.sink(), clock_};
};

TEST_F(SensorSpecTest, ParticulateRow) {
  // Fields 5 and 6 are blank, so the molecular weight stays 0. Sensorcode is never read, and the
  // tenth field (notes) is ignored. Expected fields in aggregate order: name, order 0, type, unit,
  // decimals 4, weight 0, alarm 0.05, warning 0.025.
  const auto specs = parse("PM2.5, PM₂.₅, PM, mg/m3, 4, , , 0.050, 0.025, fine particles\n");
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs.at("PM2.5"), (tpconfig::SensorSpec{"PM₂.₅", 0, SensorType::PM,
                                                     SensorUnit::MgPerM3, 4, 0, 0.05f, 0.025f}));
  EXPECT_THAT(problems(), IsEmpty());
}

TEST_F(SensorSpecTest, FieldsAreTrimmedAndParsedLoosely) {
  // Unicode blanks count as white space; type and unit in any case; unknown ones give 0;
  // Sensorcode, Notes and any further fields are not read.
  const auto specs = parse(
      "\u00a0CO2\u3000,\tCO₂ , gAs , PPM , 0 , 44.01 , x , 1600 , 1000 , n , extra , more\r\n"
      "X1, , foo, ppx, 2, , , 1, 2\n"
      "X2, , pm, ug/m3, 1, , , 1, 2\n"
      "X3, , PM, µg/m³, 1, , , 1, 2\n");
  // The first row ends in "\r\n". readLine strips the "\r", and the twelve fields pass the
  // nine-field minimum.
  ASSERT_EQ(specs.size(), 4u);
  EXPECT_EQ(specs.at("CO2"), (tpconfig::SensorSpec{"CO₂", 0, SensorType::Gas, SensorUnit::Ppm, 0,
                                                   44.01f, 1600, 1000}));
  EXPECT_EQ(specs.at("X1").Type, SensorType::Unknown);
  EXPECT_EQ(specs.at("X1").Unit, SensorUnit::Unknown);
  EXPECT_EQ(specs.at("X1").DisplayName, "");
  EXPECT_EQ(specs.at("X2").Type, SensorType::PM);
  EXPECT_EQ(specs.at("X2").Unit, SensorUnit::UgPerM3);
  EXPECT_EQ(specs.at("X3").Unit, SensorUnit::UgPerM3);
  EXPECT_THAT(problems(), IsEmpty());
}

TEST_F(SensorSpecTest, DecimalPlaces) {
  const struct {
    const char* field;
    int want;
  } cases[] = {
      {"4", 4},   {" 12 ", 12}, {"0", 0},           {"+3", 3},           {"", -1},
      {"x", -1},  {"-2", -1},   {"1.5", -1},        {"99999999999", -1}, {"2x", -1},
      {"20", 20}, {"21", -1},   {"2147483647", -1},  // more decimals than any reading has
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // The case's text becomes column 4. A bad decimal count only leaves -1 and never drops the
    // row, so exactly one row is expected every time. For example, "21" exceeds kMaxDecPlaces (20)
    // and gives -1.
    const auto specs = parse(std::string("ROW, R, Gas, ppm,") + c.field + ", , , 1, 2\n");
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs.at("ROW").DecPlaces, c.want);
  }
  EXPECT_THAT(problems(), IsEmpty());
}

TEST_F(SensorSpecTest, FloatFields) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* field;
    float want;       // when accepted
    const char* err;  // the conversion error when the row is dropped
  } cases[] = {
      {"0.050", 0.05f, nullptr},
      {"1600", 1600, nullptr},
      {"+.5", 0.5f, nullptr},
      {"5.", 5, nullptr},
      {"-2.5E-1", -0.25f, nullptr},
      {"1e3", 1000, nullptr},
      {"3.4028234e38", 3.4028234e38f, nullptr},
      {"1e-50", 0, nullptr},       // below the smallest float: zero, as Go reads it
      {"1e-40", 1e-40f, nullptr},  // a subnormal stays
      {"inf", inf, nullptr},
      {"-Infinity", -inf, nullptr},
      {"1e39", 0, R"(strconv.ParseFloat: parsing "1e39": value out of range)"},
      {"", 0, R"(strconv.ParseFloat: parsing "": invalid syntax)"},
      {"1e", 0, R"(strconv.ParseFloat: parsing "1e": invalid syntax)"},
      {"1.5x", 0, R"(strconv.ParseFloat: parsing "1.5x": invalid syntax)"},
      {"--1", 0, R"(strconv.ParseFloat: parsing "--1": invalid syntax)"},
      {"+-1", 0, R"(strconv.ParseFloat: parsing "+-1": invalid syntax)"},
      {".", 0, R"(strconv.ParseFloat: parsing ".": invalid syntax)"},
      {"0x1p3", 0, R"(strconv.ParseFloat: parsing "0x1p3": invalid syntax)"},
      {"+nan", 0, R"(strconv.ParseFloat: parsing "+nan": invalid syntax)"},
      {"1 000", 0, R"(strconv.ParseFloat: parsing "1 000": invalid syntax)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    sink_.Clear();
    // The field lands in column 7 (DefAlarm), after the seven fields "ROW" through the blank
    // Sensorcode.
    const std::string line = std::string("ROW, R, Gas, ppm, 1, , , ") + c.field + ", 2";
    const auto specs = parse(line + "\n");
    if (c.err == nullptr) {
      ASSERT_EQ(specs.size(), 1u);
      EXPECT_EQ(specs.at("ROW").DefaultAlarm, c.want);
      EXPECT_THAT(problems(), IsEmpty());
    } else {
      EXPECT_THAT(specs, IsEmpty());
      // The warning joins its parts with blanks: "  Improper DefAlarm in line " + line + " " and
      // then, on the next line, " " + error. The second message appears because the only row was
      // dropped and the map is empty.
      EXPECT_THAT(problems(), ElementsAre("  Improper DefAlarm in line " + line + " \n " + c.err,
                                          "Sensor specs file is empty?"));
    }
  }
  // "NaN" reads while "+nan" is refused. NaN never compares equal, so the value is checked with
  // isnan rather than EXPECT_EQ.
  const auto nan = parse("ROW, R, Gas, ppm, 1, , , NaN, 2\n");
  ASSERT_EQ(nan.size(), 1u);
  EXPECT_TRUE(std::isnan(nan.at("ROW").DefaultAlarm));
}

TEST_F(SensorSpecTest, BadNumbersDropTheRowAndTheNextTakesItsOrder) {
  const auto specs = parse(
      "A, a, Gas, ppm, 1, 10, , 1, 2\n"
      "B, b, Gas, ppm, 1, 1O, , 1, 2\n"  // letter O in the molecular weight
      "C, c, Gas, ppm, 1, , , , 2\n"     // blank DefAlarm
      "D, d, Gas, ppm, 1, , , 1, two\n"
      "E, e, Gas, ppm, 1, , , 1, 2\n");
  // The position counter advances only after parseRow succeeds. A gets 0, the dropped rows B, C
  // and D take none, and E gets 1.
  EXPECT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs.at("A").DisplayOrder, 0);
  EXPECT_EQ(specs.at("A").MolecularWeight, 10);
  EXPECT_EQ(specs.at("E").DisplayOrder, 1);
  EXPECT_THAT(problems(),
              ElementsAre("  Improper molecular weight in line B, b, Gas, ppm, 1, 1O, , 1, 2 \n "
                          "strconv.ParseFloat: parsing \"1O\": invalid syntax",
                          "  Improper DefAlarm in line C, c, Gas, ppm, 1, , , , 2 \n "
                          "strconv.ParseFloat: parsing \"\": invalid syntax",
                          "  Improper DefWarning in line D, d, Gas, ppm, 1, , , 1, two \n "
                          "strconv.ParseFloat: parsing \"two\": invalid syntax"));
}

TEST_F(SensorSpecTest, SkippedAndShortLines) {
  log_.SetLevel(logging::LogLevel::TRACE);
  // The trace level makes the "spec:" lines visible. The first line keeps only the bytes before
  // its "#", too few to be a row. "CO2, CO₂ # ..." is cut to two fields at the "#", so it draws a
  // warning. The empty-RawName row is traced but then skipped without any warning.
  const auto specs = parse(
      "\xEF\xBB\xBF# RawName, DisplayName, Type, SensorUnit, DecPlaces, MW, Code, Alarm, Warn\n"
      "# only a comment, with, many, commas, in, it, a, b, c\n"
      "\n"
      "   \t\n"
      "₂₂₂₂₂\n"   // five characters (fifteen bytes): ignored
      "₂₂₂₂₂₂\n"  // six characters: a row without enough fields
      "CO2, CO₂ # , Gas, ppm, 0, 44.01, , 1600, 1000\n"
      " , noname, Gas, ppm, 0, , , 1, 2\n"  // empty RawName: skipped, takes no order
      "NO2, NO₂, Gas, ppm, 3, 46.01, , 2, 1 # nitrogen dioxide\n");
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs.at("NO2"),
            (tpconfig::SensorSpec{"NO₂", 0, SensorType::Gas, SensorUnit::Ppm, 3, 46.01f, 2, 1}));
  // The list has no "empty?" warning, because NO2 was accepted.
  EXPECT_THAT(sink_.Messages(),
              ElementsAre("level=trace msg=Sensor Specifications data:",
                          "level=warning msg=  Improper line (insufficient columns): ₂₂₂₂₂₂",
                          "level=warning msg=  Improper line (insufficient columns): CO2, CO₂",
                          "level=trace msg=  spec: , noname, Gas, ppm, 0, , , 1, 2",
                          "level=trace msg=  spec: NO2, NO₂, Gas, ppm, 3, 46.01, , 2, 1",
                          "level=info msg=Sensor specs file processed"));
}

TEST_F(SensorSpecTest, ALaterRowReplacesAnEarlierOneOfTheSameName) {
  const auto specs = parse(
      "A, first, Gas, ppm, 1, , , 1, 2\n"
      "B, b, Gas, ppm, 1, , , 1, 2\n"
      "A, second, PM, mg/m3, 2, , , 3, 4\n");
  ASSERT_EQ(specs.size(), 2u);
  // The second A replaces the first and keeps its own position 2, since it is the third accepted
  // row. B keeps 1, so position 0 is left unused.
  EXPECT_EQ(specs.at("A"),
            (tpconfig::SensorSpec{"second", 2, SensorType::PM, SensorUnit::MgPerM3, 2, 0, 3, 4}));
  EXPECT_EQ(specs.at("B").DisplayOrder, 1);
}

TEST_F(SensorSpecTest, AnOverlongLineEndsTheReading) {
  const std::string row1 = "A, a, Gas, ppm, 1, , , 1, 2\n";
  const std::string row2 = "B, b, Gas, ppm, 1, , , 1, 2\n";
  // A line and its line end fit in 64 KiB: read on.
  auto specs = parse(row1 + "#" + std::string(65534, 'x') + "\n" + row2);
  EXPECT_EQ(specs.size(), 2u);
  // One byte more: the reading stops there; what was read stands.
  sink_.Clear();
  // With 65535 x's the line reaches 65535 bytes, and the next x fails the check (65535 + 1 >=
  // 65536). readLine returns TooLong, the loop ends, and B is never read. No warning is logged,
  // only the info line, and A keeps the map non-empty.
  specs = parse(row1 + "#" + std::string(65535, 'x') + "\n" + row2);
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_TRUE(specs.contains("A"));
  EXPECT_THAT(sink_.Messages(), ElementsAre("level=info msg=Sensor specs file processed"));
  // The last line of the file needs no line end.
  specs = parse(row1 + "B, b, Gas, ppm, 1, , , 1, 2");
  EXPECT_EQ(specs.size(), 2u);
}

TEST_F(SensorSpecTest, EmptyInputIsWarned) {
  // With no lines read, the info message comes first, then the empty-map warning.
  EXPECT_THAT(parse(""), IsEmpty());
  EXPECT_THAT(sink_.Messages(), ElementsAre("level=info msg=Sensor specs file processed",
                                            "level=warning msg=Sensor specs file is empty?"));
}

TEST_F(SensorSpecTest, UnopenableFile) {
  const testsupport::TempDir dir("sensorSpec");
  const std::string path = dir / "sensorSpec.csv";
  EXPECT_THAT(ReadSensorSpecs(path, log_), IsEmpty());
  EXPECT_THAT(sink_.Messages(),
              ElementsAre("level=error msg=failed to open the sensor specs file open " + path +
                          ": no such file or directory"));
}

// Whatever stands at the file's name, reading neither waits nor reads without end: what is
// not a regular file (or a link to one), or is larger than 1 MiB, is refused with the error
// of a file that cannot be opened, naming it; a link to the program's own file reads it.
TEST_F(SensorSpecTest, OnlyABoundedRegularFileIsRead) {
  for (const testsupport::StandInCase& c : testsupport::kStandIns) {
    SCOPED_TRACE(c.name);
    const testsupport::TempDir dir("sensorSpec");
    const std::string path = dir / "sensorSpec.csv";
    testsupport::PlantStandIn(c.kind, path, KESTLE_SENSOR_SPEC_CSV);
    sink_.Clear();
    tpconfig::SensorSpecs specs;
    testsupport::ExpectReturns([&] { specs = ReadSensorSpecs(path, log_); }, path);
    if (c.kind == testsupport::StandIn::LinkToFile) {
      // A link to the program's own table reads it whole: the same 32 rows as TheProgramsOwnFile.
      EXPECT_EQ(specs.size(), 32u);
      EXPECT_THAT(problems(), IsEmpty());
      continue;
    }
    EXPECT_THAT(specs, IsEmpty());
    // The sparse file is refused for its size, and every other kind for not being a regular file.
    const std::string cause = c.kind == testsupport::StandIn::SparseFile
                                  ? "larger than 1048576 bytes"
                                  : "not a regular file";
    EXPECT_THAT(sink_.Messages(),
                ElementsAre("level=error msg=failed to open the sensor specs file read " + path +
                            ": " + cause));
  }
}

TEST_F(SensorSpecTest, TheProgramsOwnFile) {
  const auto specs = ReadSensorSpecs(KESTLE_SENSOR_SPEC_CSV, log_);
  EXPECT_THAT(problems(), IsEmpty());
  ASSERT_EQ(specs.size(), 32u);

  // Positions must equal the index in this list, so all 32 rows are accepted in file order. With
  // 32 entries and positions 0 to 31 each matched, no later row replaced an earlier one.
  const std::vector<std::string> order{
      "PM1",     "PM2.5",  "PM4",     "PMrsp",   "PM10",    "TSP",     "CO2",    "CO2 5K",
      "CO",      "CH2O",   "NH3",     "NH3LEAK", "CL2",     "H2",      "CH4",    "H2S",
      "NO2",     "C2Cl4",  "PERC",    "SO2",     "VOC",     "VOC LOW", "VOCH",   "O3",
      "O3 ULOW", "O3 LOW", "O3 HIGH", "O3 HI",   "O3 EOZH", "O3 OZG",  "O3 EOZ", "NMHC"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(specs.contains(order[i])) << order[i];
    EXPECT_EQ(specs.at(order[i]).DisplayOrder, static_cast<int>(i)) << order[i];
  }

  using S = tpconfig::SensorSpec;
  const auto Gas = SensorType::Gas;
  const auto PM = SensorType::PM;
  const auto ppm = SensorUnit::Ppm;
  const auto mg = SensorUnit::MgPerM3;
  // PM rows leave the molecular weight blank, so it stays 0. The gas rows give it in g/mol.
  EXPECT_EQ(specs.at("PM2.5"), (S{"PM₂.₅", 1, PM, mg, 4, 0, 0.05f, 0.025f}));
  EXPECT_EQ(specs.at("PMrsp"), (S{"PMᵣₛₚ", 3, PM, mg, 4, 0, 0.08f, 0.04f}));
  EXPECT_EQ(specs.at("TSP"), (S{"TSP", 5, PM, mg, 4, 0, 0.5f, 0.3f}));
  EXPECT_EQ(specs.at("CO2 5K"), (S{"CO₂", 7, Gas, ppm, 0, 44.01f, 1600, 1000}));
  EXPECT_EQ(specs.at("CH2O"), (S{"Formaldehyde", 9, Gas, ppm, 2, 30.026f, 2, 1}));
  EXPECT_EQ(specs.at("PERC"), (S{"C₂Cl₄", 18, Gas, ppm, 0, 165.822f, 160, 60}));
  EXPECT_EQ(specs.at("VOC LOW"), (S{"VOC", 21, Gas, ppm, 1, 78.9516f, 20, 10}));
  EXPECT_EQ(specs.at("O3 HIGH"), (S{"O₃", 26, Gas, ppm, 2, 48, 0.2f, 0.1f}));
  EXPECT_EQ(specs.at("NMHC"), (S{"NMHC", 31, Gas, ppm, 1, 0, 20, 10}));

  // Rows showing the same name carry the same levels.
  for (const auto& [name, a] : specs) {
    for (const auto& [other, b] : specs) {
      if (a.DisplayName == b.DisplayName) {
        EXPECT_EQ(a.DefaultAlarm, b.DefaultAlarm) << name << " " << other;
        EXPECT_EQ(a.DefaultWarning, b.DefaultWarning) << name << " " << other;
      }
    }
  }
}

}  // namespace
}  // namespace config
