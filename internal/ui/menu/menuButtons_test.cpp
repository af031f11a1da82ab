/*
 * Tests how the menu handles buttons and sets up pages, on the MenuTest fixture. build() makes the
 * menu; open, select, press and store drive it. The checks read what the fake display, the sound
 * fake, the logger and the config recorded: edit actions, info bars, clicks, log lines and stored
 * values. Each test starts from its own build().
 */
#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

using tpmenu::MenuAction;
using tpsensor::SensorType;

class MenuButtons : public MenuTest {
 protected:
  // Returns the recorded info bars titled with the page, oldest first, so the entry's clearing bar
  // comes before any bar the page draws.
  std::vector<FakeDisplay::Infobar> barsOf(const std::string& page) const {
    std::vector<FakeDisplay::Infobar> out;
    for (const auto& b : display_.infobars) {
      if (b.title == page) out.push_back(b);
    }
    return out;
  }
};

// Two Oks on the Button Volume row start and then accept an edit. Each press records one click and
// runs the row's purpose, and the page stays System.
TEST_F(MenuButtons, OkStartsAndAcceptsAnEditAndRunsThePurposeEachTime) {
  build();
  open("System");
  select(keys::kButtonVolume);
  sound_.clicks.clear();
  press(ID::Ok);
  EXPECT_TRUE(display_.editing);
  press(ID::Ok);
  EXPECT_FALSE(display_.editing);
  EXPECT_EQ(display_.actions,
            (std::vector<MenuAction>{MenuAction::StartEdit, MenuAction::AcceptEdit}));
  EXPECT_EQ(sound_.clicks, (std::vector<std::pair<int, bool>>{{2, false}, {2, false}}));
  EXPECT_TRUE(logged("level=info msg=Menu ENTER on item: System:Button Volume."));
  EXPECT_TRUE(logged("level=info msg=USER selected menu action dButtonVolume"));
  EXPECT_EQ(page(), "System");
}

// A state row's purpose runs on Ok, but no edit action is recorded.
TEST_F(MenuButtons, OkOnAStateRowRunsItsPurposeWithoutEditing) {
  build();
  select(keys::kSensorState);
  press(ID::Ok);
  EXPECT_TRUE(display_.actions.empty());
  EXPECT_TRUE(logged("level=info msg=USER selected menu action sSensorState"));
}

// Each standard, with a number format, gives its factor line and its conditions line. An unknown
// standard falls back to the first entry.
TEST_F(MenuButtons, TheSTPInfoBarShowsTheFactorOfTheStandardOnScreen) {
  const struct {
    const char* standard;
    const char* numberFormat;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"US EPA", "1234.56", "1ppm = 0.0409 mg/m³ (/molecWght)", "STP = 25°C 101.325kPa (1 atm)"},
      {"EC, UK", "1234.56", "1ppm = 0.0416 mg/m³ (/molecWght)", "STP = 20°C 101.325kPa (1 atm)"},
      {"IUPAC", "1234.56", "1ppm = 0.0440 mg/m³ (/molecWght)", "STP = 0°C 100.000kPa (1 bar)"},
      {"IUPAC", "1.234,56", "1ppm = 0,0440 mg/m³ (/molecWght)", "STP = 0°C 100.000kPa (1 bar)"},
      {"unknown", "1234.56", "1ppm = 0.0409 mg/m³ (/molecWght)", "STP = 25°C 101.325kPa (1 atm)"},
  };
  build();
  for (const auto& c : cases) {
    store(keys::kUnitsSTP, c.standard);
    store(keys::kNumberFormat, c.numberFormat);
    // The bars are cleared each round, so barsOf sees only this entry: the clearing bar, then the
    // STP bar.
    display_.infobars.clear();
    open("Units");
    const auto bars = barsOf("Units");
    ASSERT_EQ(bars.size(), 2u) << c.standard;
    EXPECT_TRUE(bars[0].lines.empty());  // cleared on entry
    const auto& bar = bars[1];
    EXPECT_EQ(bar.title, "Units");
    EXPECT_EQ(bar.lines, (std::vector<std::string>{c.line1, c.line2})) << c.standard;
    ASSERT_EQ(bar.sizes.size(), 2u);
    // This relies on the test setup's toolkit text size of 14; both lines share this size.
    EXPECT_FLOAT_EQ(bar.sizes[0], 0.9F * 14);
  }
}

// Calling back with the page just entered draws nothing new. Leaving with Left and coming back
// with Right runs the setup again, adding two more bars.
TEST_F(MenuButtons, APageEnteredTwiceInARowIsSetUpOnce) {
  build();
  open("Units");
  EXPECT_EQ(barsOf("Units").size(), 2u);
  menu_->MenuPageEnterCallBack("Units");
  EXPECT_EQ(barsOf("Units").size(), 2u);
  // After another page it is set up again.
  press(ID::Left);
  press(ID::Right);
  EXPECT_EQ(barsOf("Units").size(), 4u);
}

// A stored channel that is no longer measured falls back: the analog key to "None" and, with no
// channels at all, the alarm key to "".
TEST_F(MenuButtons, AChannelThatIsGoneFallsBackToTheFirstOption) {
  store(keys::kAnalogChannel, "NO₂");
  store(keys::kAlarmChannel, "NO₂");
  build();
  display_.data.Data = {channel("CO", "CO", SensorType::Gas)};
  open("Analog Output");
  EXPECT_EQ(cfg_->UserConfigStr(keys::kAnalogChannel), "None");
  EXPECT_EQ(cfg_->UserConfigOptions(keys::kAnalogChannel),
            (std::vector<std::string>{"None", "CO"}));
  EXPECT_TRUE(display_.called("OnAnalogOutChange"));

  // Without channels the alarm channel becomes empty.
  display_.data.Data.clear();
  open("Alarms");
  EXPECT_EQ(cfg_->UserConfigStr(keys::kAlarmChannel), "");
  // A value that is one of the options stays.
  display_.data.Data = {channel("CO", "CO", SensorType::Gas),
                        channel("NO2", "NO₂", SensorType::Gas)};
  store(keys::kAlarmChannel, "NO₂");
  open("Alarms");
  EXPECT_EQ(cfg_->UserConfigStr(keys::kAlarmChannel), "NO₂");
}

// "AQI" is offered for alarms only with AQI "On" and a PM2.5 channel present. The analog list is
// always "None" plus each channel.
TEST_F(MenuButtons, TheAlarmChannelsOfferTheIndexWhenItsPollutantIsMeasured) {
  const struct {
    const char* aqiOn;
    bool pm25;
    std::vector<std::string> alarm;
  } cases[] = {
      {"On", true, {"CO", "PM₂.₅", "AQI"}},
      {"Off", true, {"CO", "PM₂.₅"}},
      {"On", false, {"CO"}},
  };
  build();
  for (const auto& c : cases) {
    store(keys::kAQIOn, c.aqiOn);
    display_.data.Data = {channel("CO", "CO", SensorType::Gas)};
    if (c.pm25) display_.data.Data.push_back(channel("PM2.5", "PM₂.₅", SensorType::PM));
    EXPECT_EQ(menu_->ItemOptions(keys::kAlarmChannel), c.alarm) << c.aqiOn << c.pm25;
    std::vector<std::string> analog{"None"};
    for (const auto& ch : display_.data.Data) analog.push_back(ch.DisplayName);
    EXPECT_EQ(menu_->ItemOptions(keys::kAnalogChannel), analog);
  }
  // A key that is not a channel key has no options.
  EXPECT_TRUE(menu_->ItemOptions(keys::kLogTag).empty());
}

// Span Calibration draws a bar whose only line is "-". The page's shown texts hold just the one
// channel's name.
TEST_F(MenuButtons, TheSpanPageStartsWithAPlaceholderInfoBar) {
  build();
  display_.data.Data = {channel("NO2", "NO₂", SensorType::Gas)};
  open("Span Calibration");
  ASSERT_FALSE(display_.infobars.empty());
  EXPECT_EQ(display_.infobars.back().title, "Span Calibration");
  EXPECT_EQ(display_.infobars.back().lines, std::vector<std::string>{"-"});
  EXPECT_EQ(display_.shownTexts(), std::vector<std::string>{"NO₂"});
}

}  // namespace
}  // namespace menu::testing
