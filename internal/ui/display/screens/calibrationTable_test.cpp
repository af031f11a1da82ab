// The calibration table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/calibrationTable.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using nlohmann::json;
using testing::DescriptionOf;
using testing::ScreensTest;

// The name serves as both the raw name and the display name, and every channel is a gas channel.
tpdisplay::DisplayDetail channel(const std::string& name, float gain, float offset,
                                 helpers::Error err = {}) {
  tpdisplay::DisplayDetail d;
  d.Name = name;
  d.DisplayName = name;
  d.Type = tpsensor::SensorType::Gas;
  d.UserSpanInfo = {gain, offset};
  d.Error = std::move(err);
  return d;
}

// The serial number is fixed and there is no head error.
tpdisplay::SensorDisplayData snapshotOf(std::vector<tpdisplay::DisplayDetail> channels) {
  tpdisplay::SensorDisplayData d;
  d.SerialNumber = "HS-10293";
  d.DispData = std::move(channels);
  return d;
}

class CalibrationTable : public ScreensTest {
 protected:
  // Hands the snapshot over and refreshes, as the display does at a tick.
  void tick(const tpdisplay::SensorDisplayData& d) {
    // The table keeps the display on the current screen whatever the snapshot holds.
    EXPECT_EQ(screen_.UpdateSensorData(true, d), tpdisplay::ScreenMode::Current);
    screen_.Update();
  }
  const labelPair& row(std::size_t i) const { return screen_.Rows().at(i); }
  // Marks the table so that a redraw shows: every redraw sets the caption line.
  void mark() { screen_.SerialLine().label->SetText("marker"); }
  // Every redraw overwrites the caption with "Head SerialNumber:" or an "Err: " text, so a
  // surviving marker means no redraw.
  bool redrawn() const { return screen_.SerialLine().label->Text() != "marker"; }

  CurSensorCalibScreen screen_{deps()};
};

TEST_F(CalibrationTable, StartsWithTitleAndHeadingsOnly) {
  // Mode 22's frame has background theme colour 29 and no top bar.
  EXPECT_EQ(screen_.frame().bkgColour(), 29);
  EXPECT_FALSE(screen_.frame().hasTopBar());
  EXPECT_EQ(screen_.SerialLine().label->Text(), "");
  EXPECT_FALSE(screen_.SerialLine().span);
  ASSERT_EQ(screen_.Rows().size(), 11u);
  for (const labelPair& r : screen_.Rows()) {
    EXPECT_FALSE(r.label->Visible());
    EXPECT_FALSE(r.zOffset->Visible());
    EXPECT_FALSE(r.span->Visible());
    EXPECT_EQ(r.label->FontSize(), 15);
  }
  EXPECT_EQ(screen_.Headings()[1]->Text(), "Offset");
  EXPECT_EQ(screen_.Headings()[1]->colour, ThemeColour(3));
  // A snapshot like the start state (no error, no serial, no channels) draws nothing.
  tick(tpdisplay::SensorDisplayData{});
  EXPECT_EQ(screen_.SerialLine().label->Text(), "");
  for (const char* key : {kKeyLeft, kKeyRight, kKeyOk}) {
    // The base screen's OnPress returns false for every key.
    EXPECT_FALSE(screen_.OnPress({key}));  // the display decides where the buttons go
  }
}

TEST_F(CalibrationTable, ShowsSerialAndOneRowPerChannel) {
  tick(snapshotOf({channel("NO2", 1, -0.5f), channel("PM2.5", 1.2345f, 0.0005f)}));
  EXPECT_EQ(screen_.SerialLine().label->Text(), "Head SerialNumber:");
  EXPECT_EQ(screen_.SerialLine().zOffset->Text(), "  HS-10293");
  EXPECT_TRUE(screen_.SerialLine().zOffset->Visible());
  EXPECT_EQ(row(0).label->Text(), "NO2");
  EXPECT_EQ(row(0).zOffset->Text(), "-0.500");
  EXPECT_EQ(row(0).span->Text(), "1.000");
  EXPECT_EQ(row(1).zOffset->Text(), "0.001");  // the 32-bit value rounded to three places
  EXPECT_EQ(row(1).span->Text(), "1.235");     // 1.2345f is a little above 1.2345
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(row(i).label->Visible(), i < 2) << i;
    EXPECT_EQ(row(i).span->Visible(), i < 2) << i;
  }
  snapshot(screen_, "calibration-table");

  // The comma format only shows because the next snapshot's channels differ from the last ones; a
  // snapshot with the same facts would not redraw.
  config_.settings[keys::kNumberFormat] = "1234,56";
  tick(snapshotOf({channel("NO2", 1, -0.5f), channel("SO2", 1, 0)}));
  EXPECT_EQ(row(0).zOffset->Text(), "-0,500");
  EXPECT_EQ(row(0).span->Text(), "1,000");
}

TEST_F(CalibrationTable, RedrawsOnlyWhenTheFactsChange) {
  const auto base = snapshotOf({channel("NO2", 1, 0), channel("O3", 2, 0.1f)});
  tick(base);
  ASSERT_EQ(row(0).label->Text(), "NO2");

  // Neither flag is part of the change test.
  const auto legacyOnly = [&] {
    auto d = base;
    d.IsLegacy = true;
    d.IsNewConc = true;
    return d;
  }();
  // The channel lists compare in order, so the same channels in another order count as a change.
  const auto reordered = snapshotOf({channel("O3", 2, 0.1f), channel("NO2", 1, 0)});
  const auto otherSerial = [&] {
    auto d = base;
    d.SerialNumber = "HS-2";
    return d;
  }();
  const auto otherGain = snapshotOf({channel("NO2", 1.001f, 0), channel("O3", 2, 0.1f)});
  const auto otherChannelError = snapshotOf(
      {channel("NO2", 1, 0, helpers::Error::New("Sensor failed")), channel("O3", 2, 0.1f)});
  const auto withHeadError = [&] {
    auto d = base;
    d.Err = helpers::Error::New("comms timeout");
    return d;
  }();
  const auto withOtherHeadError = [&] {
    auto d = base;
    d.Err = helpers::Error::New("no reply");
    return d;
  }();
  const struct {
    const char* name;
    tpdisplay::SensorDisplayData before, after;
    bool redraw;
  } cases[] = {
      {"identical", base, base, false},
      {"legacy flag only", base, legacyOnly, false},
      {"same channels in another order", base, reordered, true},
      {"other serial", base, otherSerial, true},
      {"other gain", base, otherGain, true},
      {"a channel error", base, otherChannelError, true},
      {"head error appears", base, withHeadError, true},
      {"head error goes", withHeadError, base, true},
      {"same head error text, new value", withHeadError, withHeadError, false},
      {"other head error text", withHeadError, withOtherHeadError, true},
  };
  // The first tick of `before` may redraw because the previous case ended differently. The second
  // tick clears the flag, so the marker then measures only `after`.
  for (const auto& c : cases) {
    tick(c.before);
    tick(c.before);
    mark();
    tick(c.after);
    EXPECT_EQ(redrawn(), c.redraw) << c.name;
  }
  // A change seen between two refreshes is still drawn, even when a later snapshot goes
  // back to the facts drawn last.
  tick(base);
  mark();
  // A screen that is not current still stores the data and sets the flag.
  screen_.UpdateSensorData(false, otherSerial);
  screen_.UpdateSensorData(false, base);
  screen_.Update();
  EXPECT_TRUE(redrawn());
  // Values that are not numbers do not count as a change every time.
  const auto nan = snapshotOf({channel("NO2", std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity())});
  tick(nan);
  EXPECT_EQ(row(0).span->Text(), "NaN");
  EXPECT_EQ(row(0).zOffset->Text(), "+Inf");
  mark();
  // NaN equals NaN here, so the same snapshot again is no change.
  tick(nan);
  EXPECT_FALSE(redrawn());
}

TEST_F(CalibrationTable, NamesAreCutToTenCharacters) {
  const struct {
    std::string name, want;
  } cases[] = {
      {"Particulate", "Particulat"},  // 11 characters
      {"ABCDEFGHIJKL", "ABCDEFGHIJ"},
      {"ABCDEFGHIJ", "ABCDEFGHIJ"},
      {"µg/m³ température", "µg/m³ temp"},  // characters, not bytes
      {std::string("\xFF\xFE\x01\n") + "abcdefgh", "\uFFFD\uFFFD  abcdef"},  // cleaned
      {"", ""},
  };
  for (const auto& c : cases) {
    tick(snapshotOf({channel(c.name, 1, 0)}));
    EXPECT_EQ(row(0).label->Text(), c.want) << c.name;
  }
  // The description still encodes after such names.
  EXPECT_FALSE(DescriptionOf(screen_.ScreenAsObject()).is_discarded());
}

TEST_F(CalibrationTable, LegacyHeadsAndChannelErrors) {
  // The channels are a healthy one, a failed one, one waiting for its first reading, and one whose
  // waiting error is wrapped.
  auto d = snapshotOf({channel("NO2", 1.5f, 0.25f),
                       channel("O3", 2, 0.1f, helpers::Error::New("Sensor failed")),
                       channel("CO", 0.5f, -1, tpsensor::ErrNoValuesYet),
                       channel("SO2", 1, 0, helpers::Wrap(tpsensor::ErrNoValuesYet, "head"))});
  tick(d);
  EXPECT_EQ(row(0).zOffset->Text(), "0.250");
  EXPECT_EQ(row(1).zOffset->Text(), "Sensor failed");
  EXPECT_FALSE(row(1).span->Visible());
  EXPECT_TRUE(row(1).zOffset->Visible());
  // No values yet: the calibration shows like a healthy channel's.
  EXPECT_EQ(row(2).zOffset->Text(), "-1.000");
  EXPECT_EQ(row(2).span->Text(), "0.500");
  EXPECT_TRUE(row(2).span->Visible());
  // The wrapped waiting error is still recognised, so this channel's span shows too.
  EXPECT_EQ(row(3).span->Text(), "1.000");

  // The new serial number forces the redraw; the legacy flag alone would not.
  d.SerialNumber = "legacy";
  d.IsLegacy = true;
  tick(d);
  for (const std::size_t i : {0u, 2u, 3u}) {
    EXPECT_EQ(row(i).zOffset->Text(), "N/A") << i;
    EXPECT_TRUE(row(i).span->Visible()) << i;
  }
  EXPECT_EQ(row(0).span->Text(), "1.500");
  // A failed channel shows its error whether or not the head is legacy.
  EXPECT_EQ(row(1).zOffset->Text(), "Sensor failed");
}

TEST_F(CalibrationTable, AHeadErrorHidesSerialAndRows) {
  tick(snapshotOf({channel("NO2", 1, 0), channel("O3", 1, 0)}));
  auto d = snapshotOf({channel("NO2", 1, 0)});
  d.Err = tpsensor::ErrSensorNotConnected;
  tick(d);
  EXPECT_EQ(screen_.SerialLine().label->Text(), "Err: Sensor not connected");
  EXPECT_FALSE(screen_.SerialLine().zOffset->Visible());
  for (const labelPair& r : screen_.Rows()) {
    EXPECT_FALSE(r.label->Visible());
    EXPECT_FALSE(r.zOffset->Visible());
    EXPECT_FALSE(r.span->Visible());
  }
  // The headings are never hidden, even on a head error.
  for (const auto& h : screen_.Headings()) {
    EXPECT_TRUE(h->Visible());
  }
  snapshot(screen_, "calibration-table-error");
}

TEST_F(CalibrationTable, EveryRowShownFitsTheLcd) {
  for (std::size_t n = 1; n <= 11; ++n) {
    std::vector<tpdisplay::DisplayDetail> channels(n, channel("Particulat", -10.25f, 100.5f));
    tick(snapshotOf(channels));
    // The canvas is 320 high with a padding of 2 at the top and at the bottom.
    EXPECT_LE(screen_.Container()->MinSize().Height, 316) << n;
    // From nine rows on, every row shares one smaller size, because all rows are resized together.
    EXPECT_EQ(row(0).label->FontSize(), n <= 8 ? 15 : row(n - 1).label->FontSize()) << n;
  }
  // After the loop eleven rows are shown, the smallest size.
  EXPECT_LT(row(0).label->FontSize(), 15);
}

TEST_F(CalibrationTable, AtMostElevenRows) {
  // Both counts are over the limit; only the first eleven channels appear.
  for (const std::size_t n : {12u, 99u}) {
    std::vector<tpdisplay::DisplayDetail> channels;
    for (std::size_t i = 0; i < n; ++i) {
      channels.push_back(channel(std::string("C").append(std::to_string(i)), 1, 0));
    }
    tick(snapshotOf(channels));
    for (std::size_t i = 0; i < 11; ++i) {
      EXPECT_EQ(row(i).label->Text(), std::string("C").append(std::to_string(i)));
      EXPECT_TRUE(row(i).label->Visible());
    }
    // However many channels there are, the rendered page keeps the LCD's 240 by 320.
    EXPECT_EQ(render(screen_).size(), QSize(240, 320));
  }
  snapshot(screen_, "calibration-table-full");
  // An empty channel list differs from the last one, so the redraw hides every row.
  tick(snapshotOf({}));
  for (const labelPair& r : screen_.Rows()) {
    EXPECT_FALSE(r.label->Visible());
  }
}

TEST_F(CalibrationTable, DescriptionHoldsEveryRowsLastTexts) {
  tick(snapshotOf({channel("NO2", 1, -0.5f), channel("O3", 2, 0),
                   channel("CO", 1, 0, helpers::Error::New("Sensor failed"))}));
  // The failed channel's span is never set, and rows never named share the "offset:" and "span:"
  // keys.
  EXPECT_EQ(DescriptionOf(screen_.ScreenAsObject()),
            json::parse(R"({"About": {"Title": "Current Sensor Calibration", "Details": {
              "Head SerialNumber:": "  HS-10293",
              "offset:NO2": "-0.500", "span:NO2": "1.000",
              "offset:O3": "0.000", "span:O3": "2.000",
              "offset:CO": "Sensor failed", "span:CO": "",
              "offset:": "", "span:": ""}}})"));
  // Hidden rows keep the texts last set.
  tick(snapshotOf({channel("NO2", 1, -0.5f)}));
  const json d = DescriptionOf(screen_.ScreenAsObject());
  // The O3 row is hidden but keeps its last text.
  EXPECT_EQ(d["About"]["Details"]["offset:O3"], "0.000");
  EXPECT_FALSE(row(1).label->Visible());
}

}  // namespace
}  // namespace screens
