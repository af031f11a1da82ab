/*
 * Tests the span builder, networkRows and calibrationFlagsFor directly, then drives a built menu
 * through the MenuTest fixture. The fixture part checks that the calibration page follows the
 * sensor head, and that the Wi-Fi network page shows the last scan at once, rescans on each entry
 * and redraws only when the rows change. It also checks that a scan ending after the user has
 * moved on updates the network page without redrawing, and leaves other pages' channel options
 * intact.
 */
#include "internal/ui/menu/builders.hpp"

#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

using tpsensor::SensorType;

TEST(SpanBuilder, OneRowPerGoodChannelNamedAsTheSpecSays) {
  // NO2's spec name overrides the channel's; CO's empty spec name does not.
  tpconfig::SensorSpecs specs;
  specs["NO2"].DisplayName = "Nitrogen dioxide";
  specs["CO"].DisplayName = "";
  spanMenuBuilder b;
  tpmenu::BuilderItem table;
  table.DispFlag = MenuDispFlag::Shown;
  table.DefValue = "1.000";
  table.HasValue = true;
  b.SetConfigMenuInfo(table);

  const std::vector<tpsensor::Channel> channels = {
      channel("NO2", "NO₂", SensorType::Gas),
      channel("CO", "Carbon monoxide", SensorType::Gas),
      channel("O3", "", SensorType::Gas),
      channel("SO2", "SO₂", SensorType::Gas, helpers::Error::New("failed")),
  };
  EXPECT_TRUE(b.setMenuItems(specs, channels, true));
  const auto rows = b.MenuItems();
  ASSERT_EQ(rows.size(), 3u);
  const std::pair<const char*, const char*> want[] = {
      {"NO2", "Nitrogen dioxide"}, {"CO", "Carbon monoxide"}, {"O3", "O3"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].BuildID, want[i].first);
    EXPECT_EQ(rows[i].Text, want[i].second);
    EXPECT_TRUE(rows[i].Spinner);
    EXPECT_TRUE(rows[i].HasValue);  // from the table row
    EXPECT_EQ(rows[i].DefValue, "1.000");
  }
  // The same channels again change nothing.
  EXPECT_FALSE(b.setMenuItems(specs, channels, true));
  // Only Spinner differs, yet that alone counts as a change.
  EXPECT_TRUE(b.setMenuItems(specs, channels, false));
}

TEST(NetworkRows, AFailedOrEmptyScanGivesOneInformationRow) {
  testsupport::FakeClock clock;
  testsupport::MemorySink sink;
  // The logger writes into the memory sink so the error line can be matched.
  logging::Logger logger(sink.sink(), clock);

  const auto failed =
      networkRows(logger, helpers::Fail(helpers::Error::New("wpa_cli: not running")));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].Text, "No networks available");
  EXPECT_EQ(failed[0].DispFlag, MenuDispFlag::Info);
  EXPECT_EQ(failed[0].BuildID, "");
  EXPECT_TRUE(sink.Contains("level=error msg=getting available networks: wpa_cli: not running"));

  sink.Clear();
  // An empty scan yields rows equal to the failed one but logs nothing.
  EXPECT_EQ(networkRows(logger, std::vector<wifi::Network>{}), failed);
  EXPECT_TRUE(sink.Lines().empty());
}

TEST(NetworkRows, EachNetworkWithItsSignalOrTheTick) {
  testsupport::FakeClock clock;
  testsupport::MemorySink sink;
  logging::Logger logger(sink.sink(), clock);
  const std::vector<wifi::Network> scan = {
      {"Home", -45, true}, {"Cafe", -60, false}, {"Far", -80, false}};
  const auto rows = networkRows(logger, scan);
  ASSERT_EQ(rows.size(), 3u);
  // The connected network gets the tick whatever its level; the other two get the bars pictures
  // for -60 and -80.
  const char* icons[] = {"tick.svg", "wifi-2.svg", "wifi-0.svg"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].BuildID, scan[i].SSID);
    EXPECT_EQ(rows[i].Text, scan[i].SSID);
    EXPECT_EQ(rows[i].DispFlag, MenuDispFlag::Shown);
    ASSERT_TRUE(rows[i].Icon);
    EXPECT_EQ(rows[i].Icon->Name, icons[i]);
    EXPECT_FALSE(rows[i].Icon->Bytes.empty());
  }
  // Equality holds because both calls share the same icon objects.
  EXPECT_EQ(networkRows(logger, scan), rows);  // equal scans, equal rows
}

TEST(CalibrationFlags, FollowTheHead) {
  using F = MenuDispFlag;
  const struct {
    const char* name;
    bool err;
    // Fields in order InfoKnown, HasFan, SpeedHz, CanSetFanSpeed, as the designated initializer
    // further down shows.
    hvmsg::FanInfo fan;
    std::vector<bool> channelErrors;
    F rezero, fanSpeed, span;
  } cases[] = {
      {"head error", true, {true, true, 300, true}, {false}, F::Disabled, F::Hidden, F::Disabled},
      {"no channels", false, {}, {}, F::Disabled, F::Hidden, F::Disabled},
      {"settable fan", false, {true, true, 300, true}, {false}, F::Shown, F::Shown, F::Shown},
      {"fixed fan",
       false,
       {true, true, 300, false},
       {true, false},
       F::Shown,
       F::Disabled,
       F::Shown},
      {"fan unknown", false, {false, true, 0, true}, {false}, F::Shown, F::Hidden, F::Shown},
      {"all channels failed", false, {}, {true, true}, F::Shown, F::Hidden, F::Disabled},
  };
  for (const auto& c : cases) {
    tpsensor::SensorReadData d;
    // Only the head-error case sets Err; the rest keep the default.
    if (c.err) d.Err = tpsensor::ErrSensorNotConnected;
    d.Fan = c.fan;
    for (bool e : c.channelErrors) {
      d.Data.push_back(
          channel("X", "X", SensorType::Gas, e ? helpers::Error::New("bad") : helpers::Error()));
    }
    const calibrationFlags f = calibrationFlagsFor(d);
    EXPECT_EQ(f.rezero, c.rezero) << c.name;
    EXPECT_EQ(f.fanSpeed, c.fanSpeed) << c.name;
    EXPECT_EQ(f.span, c.span) << c.name;
  }
}

class MenuBuilders : public MenuTest {};

TEST_F(MenuBuilders, TheCalibratePageFollowsTheHead) {
  build();
  // One good channel and a settable fan make all three calibration rows shown.
  display_.data.Data = {channel("NO2", "NO₂", SensorType::Gas)};
  display_.data.Fan = {.InfoKnown = true, .HasFan = true, .SpeedHz = 300, .CanSetFanSpeed = true};
  open("Calibrate");
  EXPECT_EQ(display_.shownTexts(),
            (std::vector<std::string>{"Re-Zero the Sensor...", "Fan Speed (200-400)",
                                      "Span Calibration"}));
  // The span page's row purpose carries the channel's raw name, not its display name.
  EXPECT_EQ(pageNamed("Span Calibration")->pgContentCfg->PageItems.at(0).Purpose, "dSpan-NO2");

  // The head goes: the page shrinks to rows the user cannot use, the span rows stay.
  display_.data = {};
  // With a head error the fan row is hidden and the other two are disabled. The span page keeps
  // its one earlier row because the span rows are not refreshed on error.
  display_.data.Err = tpsensor::ErrSensorNotConnected;
  open("Calibrate");
  EXPECT_EQ(display_.shownTexts(),
            (std::vector<std::string>{"Re-Zero the Sensor...", "Span Calibration"}));
  for (const auto& row : display_.shown.PageItems) {
    EXPECT_EQ(row.DispFlag, MenuDispFlag::Disabled) << row.Text;
  }
  EXPECT_EQ(pageNamed("Span Calibration")->pgContentCfg->PageItems.size(), 1u);
}

TEST_F(MenuBuilders, TheNetworkPageShowsTheLastScanAndScansOnEveryEntry) {
  store(keys::kWifiEnabled, "On");
  build();
  wifi_.SetNetworks(std::vector<wifi::Network>{{"Home", -45, true}});
  open("Wi-Fi Networks");
  // Before the first scan is back.
  EXPECT_EQ(display_.shownTexts(), std::vector<std::string>{"Scanning..."});
  // Counted before the scan result is drained, to show it causes exactly one redraw.
  const int drawn = display_.contentUpdates;
  posts_.WaitAndDrain(1);
  EXPECT_EQ(display_.shownTexts(), std::vector<std::string>{"Home"});
  EXPECT_EQ(display_.contentUpdates, drawn + 1);

  // Entering again shows the last scan at once and scans again; the same result draws
  // nothing more.
  press(ID::Left);
  press(ID::Right);
  EXPECT_EQ(display_.shownTexts(), std::vector<std::string>{"Home"});
  const int again = display_.contentUpdates;
  posts_.WaitAndDrain(2);
  // The second scan equals the first, so no redraw.
  EXPECT_EQ(display_.contentUpdates, again);

  // A scan that fails while the page shows.
  wifi_.SetNetworks(helpers::Fail(helpers::Error::New("wpa_cli: not running")));
  press(ID::Left);
  press(ID::Right);
  posts_.WaitAndDrain(3);
  EXPECT_EQ(display_.shownTexts(), std::vector<std::string>{"No networks available"});
  // Ok on it does nothing.
  display_.calls.clear();
  // Ok on the information row opens no keyboard; only the selection is logged, with an empty build
  // ID after the dash.
  press(ID::Ok);
  EXPECT_FALSE(display_.keyboard);
  EXPECT_TRUE(logged("USER selected menu action aWifiSelectNetworks-"));
  int scans = 0;
  // Three entries, three NetworkList calls.
  for (const auto& c : commands_.Get()) scans += c == "NetworkList" ? 1 : 0;
  EXPECT_EQ(scans, 3);
}

TEST_F(MenuBuilders, AScanThatEndsOnAnotherPageDoesNotDrawIt) {
  store(keys::kWifiEnabled, "On");
  build();
  wifi_.SetNetworks(std::vector<wifi::Network>{{"Home", -45, false}});
  open("Wi-Fi Networks");
  // Leaving before the first scan ends.
  press(ID::Left);
  const int drawn = display_.contentUpdates;
  posts_.WaitAndDrain(1);
  // The drained result must not redraw the page now shown, though the network page's rows are
  // still updated.
  EXPECT_EQ(display_.contentUpdates, drawn);
  EXPECT_EQ(page(), "Wi-Fi");
  EXPECT_EQ(pageNamed("Wi-Fi Networks")->pgContentCfg->PageItems.at(0).Text, "Home");
}

TEST_F(MenuBuilders, AScanThatEndsOnAnotherPageKeepsTheChannelOptions) {
  store(keys::kWifiEnabled, "On");
  build();
  display_.data.Data = {channel("NO2", "NO₂", SensorType::Gas),
                        channel("PM2.5", "PM2.5", SensorType::PM)};
  wifi_.SetNetworks(std::vector<wifi::Network>{{"Home", -45, false}});
  open("Wi-Fi Networks");
  // The user goes on before the scan is back.
  open("Analog Output");
  open("Alarms");
  const std::vector<std::string> alarmChannels = {"NO₂", "PM2.5", "AQI"};  // the index is on
  const std::vector<std::string> outputChannels = {"None", "NO₂", "PM2.5"};
  ASSERT_EQ(cfg_->UserConfigOptions(keys::kAlarmChannel), alarmChannels);
  ASSERT_EQ(cfg_->UserConfigOptions(keys::kAnalogChannel), outputChannels);

  // The late scan's result arrives only after the user is on Alarms.
  posts_.WaitAndDrain(1);
  EXPECT_EQ(pageNamed("Wi-Fi Networks")->pgContentCfg->PageItems.at(0).Text, "Home");
  EXPECT_EQ(page(), "Alarms");
  EXPECT_EQ(cfg_->UserConfigOptions(keys::kAlarmChannel), alarmChannels);
  EXPECT_EQ(cfg_->UserConfigOptions(keys::kAnalogChannel), outputChannels);
}

}  // namespace
}  // namespace menu::testing
