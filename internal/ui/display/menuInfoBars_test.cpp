// The settings screen's info bars the display fills: the analogue output's lines by the
// output's state, and the span page's value of the selected channel, over the display's
// fakes with the settings screen on the page concerned.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/display.hpp"
#include "internal/ui/display/displayTestSupport.hpp"
#include "internal/ui/display/screens/settingsMenu.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using disptest::DisplayRig;
using disptest::M;
using tpsensor::SensorType;
using tpsensor::SensorUnit;
using VState = tpdataControl::AnalogVoutState;

// A shown line of the info bar: its text and size.
struct Line {
  // Text of one FlexLabel in the info bar.
  std::string text;
  float size;
  // Defaulted equality compares text and font size exactly, so sizes are compared as floats with
  // ==.
  friend bool operator==(const Line&, const Line&) = default;
};

// Lets gtest print a Line readably in failure messages.
void PrintTo(const Line& l, std::ostream* os) {
  *os << "{\"" << l.text << "\", " << l.size << "}";
}

class MenuInfoBarsTest : public ::testing::Test {
 protected:
  // CO is a gas in ppm with one decimal and PM2.5 is a PM channel in µg/m³ with none; the expected
  // strings depend on these decimals and units, and the analogue output starts enabled.
  MenuInfoBarsTest() {
    tpconfig::SensorSpec& co = rig_.config.sensor.Specs["CO"];
    co.DisplayName = "CO";
    co.Type = SensorType::Gas;
    co.Unit = SensorUnit::Ppm;
    co.DecPlaces = 1;
    tpconfig::SensorSpec& pm = rig_.config.sensor.Specs["PM2.5"];
    pm.DisplayName = "PM2.5";
    pm.DisplayOrder = 1;
    pm.Type = SensorType::PM;
    pm.Unit = SensorUnit::UgPerM3;
    pm.DecPlaces = 0;
    rig_.config.settings[keys::kUnitsGas] = "ppm";
    rig_.config.settings[keys::kUnitsPM] = "µg/m³";
    rig_.config.settings[keys::kAnalogEnabled] = "Enabled";
  }

  // The display with the settings screen on `page` (one row of each purpose).
  Display& showPage(const std::string& page, const std::vector<std::string>& purposes) {
    // Rows are added to the fake page after the display is built. UpdateMenuContent then sends the
    // page with row 0 selected, and SetScreen makes the settings screen current so its info bar
    // can be seen.
    Display& d = rig_.make();
    for (const std::string& p : purposes) {
      tpmenu::PageItemCfg row;
      row.PageName = page;
      row.Text = p;
      row.Purpose = p;
      rig_.menu.page->PageItems.push_back(row);
    }
    rig_.menu.selected = 0;
    d.UpdateMenuContent();
    d.SetScreen("test", M::Settings);
    return d;
  }
  // One tick with new concentrations: CO and PM2.5 at these values.
  void readings(float co, float pm) {
    // Advancing the clock gives each snapshot a later ConcUpdateTime than the one before.
    rig_.clock.Advance(std::chrono::seconds(1));
    tpsensor::SensorReadData& s = rig_.sensor.snapshot;
    s.Data.clear();
    for (const auto& [name, type, value] :
         {std::tuple{"CO", SensorType::Gas, co}, std::tuple{"PM2.5", SensorType::PM, pm}}) {
      tpsensor::Channel ch;
      ch.Name = name;
      ch.DisplayName = name;
      ch.Type = type;
      ch.Value = value;
      // Decimal places come from the spec, so CO at 12.34 shows as 12.3 and PM2.5 at 8.2 as 8.
      ch.DecimalPoints = rig_.config.sensor.Specs[name].DecPlaces;
      s.Data.push_back(ch);
    }
    s.ConcUpdateTime = rig_.clock.Now();
    rig_.display->Update();
  }
  // The lines the info bar shows; none while it is hidden.
  std::vector<Line> shown() const {
    std::vector<Line> out;
    const auto& bar = rig_.display->SettingsScreen()->infoBar();
    // A hidden bar yields no lines, so the cases that expect none also check that the bar stays
    // hidden.
    if (!bar->Visible()) return out;
    for (const auto& o : bar->infoWidgets) {
      // Only FlexLabel widgets are collected; any other widget in the bar is skipped.
      if (auto l = std::dynamic_pointer_cast<flexlabel::FlexLabel>(o)) {
        out.push_back({l->Text(), l->FontSize()});
      }
    }
    return out;
  }

  DisplayRig rig_;
};

TEST_F(MenuInfoBarsTest, AnalogueOutputLinesByTheOutputsState) {
  // The value line passes size 0 and is expected at the toolkit's normal text size; error lines
  // are 12 and notes 10. For example, 2468 mV becomes 2.468, formatted with two decimals as 2.47.
  const float normal = toolkit::TextSize();
  const std::string inUse = "( Note: Vout = 5V if a channel/config error )";
  struct Case {
    std::string name;
    tpdataControl::AnalogOutputResult result;
    std::string enabled;
    std::string numberFormat;
    std::vector<Line> lines;
  };
  const std::vector<Case> cases = {
      {"in range",
       {.ChanRawName = "CO", .Value = 12.34F, .MilliVolts = 2468, .State = VState::InRange},
       "Enabled",
       "1234.56",
       {{"12.3 ppm --> 2.47V", normal}, {inUse, 10}}},
      {"in range, decimal comma",
       {.ChanRawName = "CO", .Value = 12.34F, .MilliVolts = 2468, .State = VState::InRange},
       "Enabled",
       "1234,56",
       {{"12,3 ppm --> 2,47V", normal}, {inUse, 10}}},
      {"below",
       {.ChanRawName = "CO", .Value = 0.5F, .MilliVolts = 0, .State = VState::Below},
       "Enabled",
       "1234.56",
       {{"0.5 ppm --> <under>", normal}, {inUse, 10}}},
      {"above",
       {.ChanRawName = "PM2.5", .Value = 900, .MilliVolts = 5000, .State = VState::Above},
       "Enabled",
       "1234.56",
       {{"900 µg/m³ --> <over>", normal}, {inUse, 10}}},
      {"error, output disabled",
       {.Err = helpers::Error::New("Analog output disabled")},
       "Disabled",
       "1234.56",
       {{"Analog output disabled", 12}, {"( Note: Vout = 0V as output is disabled! )", 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.config.settings[keys::kNumberFormat] = c.numberFormat;
    rig_.config.settings[keys::kAnalogEnabled] = c.enabled;
    rig_.analogOutput.result = c.result;
    // The display is built once, on the first case; later cases only change the fake output and
    // the settings before calling OnAnalogOutChange again.
    if (!rig_.display) showPage("Analog Output", {keys::kAnalogChannel, keys::kAnalogEnabled});
    rig_.display->OnAnalogOutChange();
    EXPECT_EQ(shown(), c.lines);
  }
}

TEST_F(MenuInfoBarsTest, TheSpanBarShowsTheSelectedChannel) {
  struct Case {
    std::string purpose;
    std::vector<Line> lines;  // none: the bar stays hidden
    bool warning;
  };
  const float normal = toolkit::TextSize();
  const std::vector<Case> cases = {
      {"dSpan-CO", {{"CO : 12.3 ppm", normal}}, false},
      {"dSpan-PM2.5", {{"PM2.5 : 8 µg/m³", normal}}, false},
      // Contains the span purpose without its prefix: looked up whole, not found.
      {"dSpanCO", {}, true},
      {"dSpan-NO2", {}, true},
      // Not a span row: nothing at all.
      {keys::kUnitsGas, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.purpose);
    DisplayRig& rig = rig_;
    // Each case rebuilds the display and clears the page and purpose, so nothing from the case
    // before carries over.
    rig.display.reset();
    rig.menu.page->PageItems.clear();
    rig.menu.purpose.clear();
    Display& d = showPage("Span Calibration", {c.purpose});
    readings(12.34F, 8.2F);
    // Cleared after the readings, so only a warning logged by the selection is counted.
    rig.sink.Clear();
    // The purpose is set only after showPage, so it is the purpose the display reads when the row
    // is selected.
    rig.menu.purpose = c.purpose;
    d.SelectItemOnCurrentScreen("Span Calibration", 0);
    EXPECT_EQ(shown(), c.lines);
    EXPECT_EQ(rig.messagesWith("level=warning msg=error getting channel data for ch: ").size(),
              c.warning ? 1U : 0U);
  }
}

// Index -1 leaves the bar alone, since the span bar is refreshed on selection only for an index of
// 0 or more; the readings that follow refresh it while the settings screen is current.
TEST_F(MenuInfoBarsTest, TheSpanBarFollowsNewValuesOnlyOnTheSettingsScreen) {
  Display& d = showPage("Span Calibration", {"dSpan-CO"});
  readings(1, 1);
  // A row index of -1 only selects.
  rig_.menu.purpose = "dSpan-CO";
  d.SelectItemOnCurrentScreen("Span Calibration", -1);
  EXPECT_EQ(shown(), std::vector<Line>{});

  readings(2.5F, 1);
  EXPECT_EQ(shown(), (std::vector<Line>{{"CO : 2.5 ppm", toolkit::TextSize()}}));

  // A reading taken while the summary is current is not shown, so 2.5 stays until a new selection
  // reads the last valid data, 3.5.
  d.SetScreen("test", M::SensorSummary);
  readings(3.5F, 1);
  d.SetScreen("test", M::Settings);
  EXPECT_EQ(shown(), (std::vector<Line>{{"CO : 2.5 ppm", toolkit::TextSize()}}))
      << "no update while another screen is current";
  d.SelectItemOnCurrentScreen("Span Calibration", 0);
  EXPECT_EQ(shown(), (std::vector<Line>{{"CO : 3.5 ppm", toolkit::TextSize()}}));
}

}  // namespace
}  // namespace display
