// The sensor summary screen.
#include "internal/ui/display/screens/sensorSummary.hpp"
#include "internal/ui/display/screens/shownText.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/ui/display/screens/sensorTestSupport.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using sensorlist::ItemLayoutParams;
using testing::DescriptionOf;
using testing::SensorChannel;
using testing::SensorSnapshot;
using tpdisplay::DisplayDetail;
using tpdisplay::SensorDisplayStateFlag;
using tpsensor::SensorType;
using M = tpdisplay::ScreenMode;

class SensorSummary : public testing::ScreensTest {
 protected:
  // The member screen_ below is built before this body runs, so these settings reach the screen
  // only through reads it makes later, such as entering it (see EnteringRefreshesTheBarsSettings).
  SensorSummary() {
    config_.settings = {
        {keys::kUnitsGas, "ppm"}, {keys::kUnitsPM, "µg/m³"}, {keys::kLogLocation, "03"}};
  }

  // The row the list would show for a channel.
  std::shared_ptr<sensorlist::Item> rowFor(int index) {
    // The sizes 1, 1, 1 are only a starting point: UpdateItem gives the row the screen's sizes
    // along with its texts, so FontSize on the returned row shows what the screen applied.
    auto row = sensorlist::NewSensorListItem(1, 1, 1);
    screen_.listBox()->UpdateItem(index, row);
    return row;
  }

  // The screen as shown: entered, bars refreshed, written as <name>.png.
  void shot(const std::string& name) {
    // Entering never asks to leave here; Update then refreshes the bars so the picture holds the
    // location and the rest of the bars.
    EXPECT_FALSE(screen_.OnScreenChange(true));
    screen_.Update();
    snapshot(screen_, name);
  }

  // n gas channels "G1".."Gn" reading 1.5, 2.5, ...
  static tpdisplay::SensorDisplayData channels(int n) {
    std::vector<DisplayDetail> list;
    // Channel i reads i + 0.5 with one decimal: with n = 3 the names are G1, G2, G3 and the values
    // 1.5, 2.5, 3.5.
    for (int i = 1; i <= n; ++i) {
      list.push_back(SensorChannel(std::string("G").append(std::to_string(i)),
                                   static_cast<float>(i) + 0.5f, 1));
    }
    return SensorSnapshot(std::move(list));
  }

  SensorSummaryInfoScreen screen_{deps()};
};

// Before any snapshot arrives the screen is in its waiting state, so the description is the error
// object and there is nothing to page.
TEST_F(SensorSummary, WaitsForTheHeadWithTheMessageInPlaceOfTheList) {
  EXPECT_FALSE(screen_.listBox()->Visible());
  EXPECT_TRUE(screen_.errLabel()->Visible());
  EXPECT_EQ(screen_.errLabel()->Text, "Waiting for sensor head");
  EXPECT_TRUE(screen_.errLabel()->Style.Bold);
  EXPECT_EQ(screen_.errLabel()->Alignment, toolkit::TextAlign::Center);
  EXPECT_FALSE(screen_.SupportsLRNavigation());
  EXPECT_EQ(DescriptionOf(screen_.ScreenAsObject()),
            nlohmann::json::parse(R"({"Sensor":{"Error":"Waiting for sensor head"}})"));
  shot("sensorSummary_waiting");

  // A head error keeps the message (its text is the health text); the list has no rows.
  auto data = channels(3);
  // A head error hides the list even though the snapshot carries three channels; the label keeps
  // its waiting text while SensorHealthStr gives the error's own text.
  data.Err = tpsensor::ErrSensorNotConnected;
  EXPECT_EQ(screen_.UpdateSensorData(true, data), M::Current);
  EXPECT_FALSE(screen_.listBox()->Visible());
  EXPECT_TRUE(screen_.errLabel()->Visible());
  EXPECT_EQ(screen_.errLabel()->Text, "Waiting for sensor head");
  EXPECT_EQ(screen_.listBox()->Length(), 0);
  EXPECT_EQ(screen_.SensorHealthStr(), "Sensor not connected");
  EXPECT_FALSE(screen_.SupportsLRNavigation());

  // The first good snapshot swaps them.
  EXPECT_EQ(screen_.UpdateSensorData(true, channels(3)), M::Current);
  EXPECT_TRUE(screen_.listBox()->Visible());
  EXPECT_FALSE(screen_.errLabel()->Visible());
  EXPECT_EQ(screen_.listBox()->Length(), 3);
  EXPECT_TRUE(screen_.SupportsLRNavigation());
}

TEST_F(SensorSummary, RowSizesFollowTheChannelCount) {
  // The cases sit on both sides of each step of the table: 5 and 6, 7 and 8, and 99 as the last
  // count it covers.
  const struct {
    std::size_t channels;
    ItemLayoutParams sizes;
  } cases[] = {
      {0, {15, 15, 40}}, {1, {15, 15, 40}}, {4, {15, 15, 40}}, {5, {15, 15, 40}},
      {6, {13, 12, 27}}, {7, {13, 12, 27}}, {8, {11, 8, 22}},  {99, {11, 8, 22}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RowSizesFor(c.channels), c.sizes) << c.channels;
  }
  // 100 is past the table, so it gives no sizes; this is why the snapshot of 120 channels below
  // leaves the 7-channel sizes in place.
  EXPECT_FALSE(RowSizesFor(100));

  // With no data yet the layout is the table's first row, the same as for 0 to 5 channels.
  EXPECT_EQ(screen_.dataLayout(), (ItemLayoutParams{15, 15, 40}));
  screen_.UpdateSensorData(false, channels(7));
  EXPECT_EQ(screen_.dataLayout(), (ItemLayoutParams{13, 12, 27}));
  // Value size 27 shows that the layout chosen for seven channels reaches a row through
  // UpdateItem.
  EXPECT_EQ(rowFor(0)->value->FontSize(), 27);
  screen_.UpdateSensorData(false, channels(120));  // beyond the table: the sizes stay
  EXPECT_EQ(screen_.dataLayout(), (ItemLayoutParams{13, 12, 27}));
  screen_.UpdateSensorData(false, channels(8));
  EXPECT_EQ(screen_.dataLayout(), (ItemLayoutParams{11, 8, 22}));
  const auto row = rowFor(7);
  EXPECT_EQ(row->name->FontSize(), 11);
  EXPECT_EQ(row->unit->FontSize(), 8);
  EXPECT_EQ(row->value->FontSize(), 22);
}

TEST_F(SensorSummary, UpToEightRowsFitThePage) {
  const auto& list = screen_.listBox();
  const struct {
    int channels;
    std::string png;
  } cases[] = {{4, "sensorSummary_4ch"}, {8, "sensorSummary_8ch"}, {5, ""}, {7, ""}, {99, ""},
               {1, "sensorSummary_1ch"}};
  // The counts go up and down (4, 8, 5, 7, 99, 1), so each pass changes the row count and often
  // the sizes; the shown layout must follow every change, not just the first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    screen_.UpdateSensorData(true, channels(c.channels));
    // An empty name only renders, so the list gets a height and the rows are fitted, without
    // writing a picture.
    if (c.png.empty()) {
      render(screen_);
    } else {
      shot(c.png);
    }
    // At most eight rows must fit, so 99 channels are checked like 8: the list's height holds
    // eight rows at the shown sizes, and the rest scroll.
    const auto rows = std::min(c.channels, 8);
    const auto shown = screen_.shownLayout();
    EXPECT_GE(list->GetSize().Height, static_cast<float>(rows) * RowHeight(shown));
    EXPECT_EQ(list->Offset(), 0);
    const auto table = screen_.dataLayout();
    EXPECT_LE(shown.ValueHeight, table.ValueHeight);
    // Scaled as a whole.
    EXPECT_FLOAT_EQ(shown.NameHeight * table.ValueHeight, table.NameHeight * shown.ValueHeight);
    if (c.channels == 8) {
      // Eight created rows means the list built one row for each visible channel and no extra one
      // off the page.
      EXPECT_EQ(list->CreatedRows(), 8);  // every row in view at once
      EXPECT_EQ(rowFor(7)->value->FontSize(), shown.ValueHeight);
    }
  }
  // Rows that fit as the table has them keep its sizes.
  screen_.UpdateSensorData(true, channels(2));
  render(screen_);
  EXPECT_EQ(screen_.shownLayout(), (ItemLayoutParams{15, 15, 40}));
}

TEST_F(SensorSummary, FittingRowSizes) {
  const ItemLayoutParams table{11, 8, 22};
  // No rows fit any height, even 10, so the sizes are returned unscaled.
  EXPECT_EQ(FitRowSizes(table, 0, 10), table);
  // A height of exactly eight rows counts as a fit: the comparison includes the boundary.
  EXPECT_EQ(FitRowSizes(table, 8, 8 * RowHeight(table)), table);
  // One unit short takes a single step of 5 %: 22 × 0.95 = 20.9 and 11 × 0.95 = 10.45.
  const auto fitted = FitRowSizes(table, 8, 8 * RowHeight(table) - 1);
  EXPECT_FLOAT_EQ(fitted.ValueHeight, 22 * 0.95f);
  EXPECT_FLOAT_EQ(fitted.NameHeight, 11 * 0.95f);
  // A height of 1 can never fit, so scaling stops at half the sizes: 11, 8, 22 become 5.5, 4, 11.
  EXPECT_EQ(FitRowSizes(table, 8, 1), (ItemLayoutParams{5.5f, 4, 11}));  // no smaller
  EXPECT_GT(RowHeight({15, 15, 40}), RowHeight(table));
}

TEST_F(SensorSummary, RowTextsByChannelState) {
  // The format "1234,56" makes the comma the decimal mark, so 12.345 with one decimal shows as
  // "12,3" and 21.56 with two as "21,56".
  config_.settings[keys::kNumberFormat] = "1234,56";
  auto healthy = SensorChannel("NO2", 12.345f, 1);
  auto waiting = SensorChannel("O3", 0, 2);
  waiting.Error = tpsensor::ErrNoValuesYet;
  auto broken = SensorChannel("CO", 3, 1);
  broken.Error = helpers::Error::New("CRC mismatch");
  broken.StateFlag = SensorDisplayStateFlag::Failed;  // the error wins over the flags
  auto standby = SensorChannel("SO2", 3, 1);
  standby.StateFlag = SensorDisplayStateFlag::Standby;
  standby.DimValue = true;
  auto failed = SensorChannel("H2S", 3, 1);
  failed.StateFlag = SensorDisplayStateFlag::Failed;
  auto pm = SensorChannel("PM2.5", 35, 0, SensorType::PM);
  auto other = SensorChannel("T", 21.56f, 2, SensorType::Unknown);
  auto warmingAging = SensorChannel("NO", 0.5f, 2);
  // With both status bits set only the warming symbol shows (the case below expects aging false),
  // and DimValue gives the dim theme colour.
  warmingAging.Status.IsWarmingUp = true;
  warmingAging.Status.IsSensorAging = true;
  warmingAging.StateFlag = SensorDisplayStateFlag::WarmingUp;
  warmingAging.DimValue = true;
  auto aging = SensorChannel("CO2", 410, 0);
  aging.Status.IsSensorAging = true;
  auto nan = SensorChannel("VOC", std::numeric_limits<float>::quiet_NaN(), 1);
  auto inf = SensorChannel("NH3", -std::numeric_limits<float>::infinity(), 1);

  const struct {
    DisplayDetail ch;
    std::string unit, value;
    bool warming, aging, dim;
  } cases[] = {
      {healthy, "ppm", "12,3", false, false, false},
      {waiting, "ppm (Waiting for first reading)", "", false, false, false},
      {broken, "ppm (CRC mismatch)", "--", false, false, false},
      {standby, "ppm (Standby Mode)", "*", false, false, true},
      {failed, "ppm (Sensor FAILED)", "--", false, false, false},
      {pm, "µg/m³", "35", false, false, false},
      {other, "", "21,56", false, false, false},
      {warmingAging, "ppm", "0,50", true, false, true},
      {aging, "ppm", "410", false, true, false},
      {nan, "ppm", "NaN", false, false, false},
      {inf, "ppm", "-Inf", false, false, false},
  };
  std::vector<DisplayDetail> list;
  for (const auto& c : cases) list.push_back(c.ch);
  screen_.UpdateSensorData(true, SensorSnapshot(list));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto row = rowFor(static_cast<int>(i));
    SCOPED_TRACE(c.ch.DisplayName);
    EXPECT_EQ(row->name->Text(), c.ch.DisplayName);
    EXPECT_EQ(row->unit->Text(), c.unit);
    EXPECT_EQ(row->value->Text(), c.value);
    EXPECT_EQ(row->warmingIcon->Visible(), c.warming);
    EXPECT_EQ(row->agingIcon->Visible(), c.aging);
    EXPECT_EQ(row->value->colour, c.dim ? ThemeColour(14) : QColor(Qt::black));
    EXPECT_EQ(row->value->FontSize(), 22);  // 11 channels: the smallest sizes
  }

  // Six rows fit the page at their table sizes, so the picture shows every state without
  // scrolling.
  std::vector<DisplayDetail> shown{healthy, waiting, standby, failed, warmingAging, aging};
  screen_.UpdateSensorData(true, SensorSnapshot(shown));
  shot("sensorSummary_states");
}

TEST_F(SensorSummary, ARowOutsideTheChannelsIsLoggedAndLeftAlone) {
  screen_.UpdateSensorData(true, channels(2));
  auto row = sensorlist::NewSensorListItem(15, 15, 40);
  row->SetName("kept");
  // 2 is just past the two channels, 99 is far past, -1 is negative: each is logged and the row's
  // texts stay as they were.
  for (const int index : {2, 99, -1}) {
    screen_.listBox()->UpdateItem(index, row);
  }
  EXPECT_EQ(row->name->Text(), "kept");
  EXPECT_TRUE(sink_.Contains("Sensor id out of range"));
  // An object that is not a sensor row is ignored, with no crash and no log expected.
  screen_.listBox()->UpdateItem(0, toolkit::NewSpacer());  // not a row: nothing happens
}

TEST_F(SensorSummary, HealthTextFirstMatchWins) {
  auto ch = [](std::string name) { return SensorChannel(std::move(name), 1, 0); };
  auto failed = ch("F");
  failed.StateFlag = SensorDisplayStateFlag::Failed;
  auto warming = ch("W");
  warming.StateFlag = SensorDisplayStateFlag::WarmingUp;
  auto aging = ch("A");
  // Ageing is read from AgingFlag here, not from Status.IsSensorAging, which the row symbols use.
  aging.AgingFlag = true;
  auto commsError = ch("E");
  commsError.Error = helpers::Error::New("Timeout");
  // A channel waiting for its first reading does not count as an error, so its Failed flag still
  // gives "Sensor Fail" ahead of the aging channel.
  auto waitingFailed = failed;
  waitingFailed.Error = tpsensor::ErrNoValuesYet;  // counts with its flags
  auto waiting = ch("N");
  waiting.Error = tpsensor::ErrNoValuesYet;

  const struct {
    std::vector<DisplayDetail> channels;
    std::string health;
  } cases[] = {
      {{}, "(None)"},
      {{ch("a"), ch("b")}, "All Healthy"},
      {{warming, failed}, "Sensor Fail"},
      {{failed, commsError}, "Sensor Error"},
      {{aging, warming}, "Warming..."},
      {{ch("a"), aging}, "Sensor Aging"},
      {{waitingFailed, aging}, "Sensor Fail"},
      {{waiting}, "All Healthy"},
  };
  for (const auto& c : cases) {
    screen_.UpdateSensorData(false, SensorSnapshot(c.channels));
    EXPECT_EQ(screen_.SensorHealthStr(), c.health) << c.health;
  }
  auto headError = SensorSnapshot({failed});
  // A head error's text is returned as it is, newline included, whatever the channels' states.
  headError.Err = helpers::Error::New("Bad frame\nfrom head");
  screen_.UpdateSensorData(false, headError);
  EXPECT_EQ(screen_.SensorHealthStr(), "Bad frame\nfrom head");
}

TEST_F(SensorSummary, DescriptionListsValuesAndChannelErrors) {
  auto pm = SensorChannel("PM2.5", 12.5f, 1, SensorType::PM);
  auto no2 = SensorChannel("NO2", 0.25f, 2);
  no2.Error = helpers::Error::New("Timeout");
  screen_.UpdateSensorData(true, SensorSnapshot({pm, no2}));
  // NO2 appears both under Channels with its value and under Info with its error text.
  EXPECT_EQ(DescriptionOf(screen_.ScreenAsObject()), nlohmann::json::parse(R"(
      {"Sensor":{"Channels":{"PM2.5":12.5,"NO2":0.25},"Info":{"NO2":"Timeout"}}})"));

  // A value that JSON cannot hold: no description rather than a wrong one.
  pm.DisplayValue = std::numeric_limits<float>::quiet_NaN();
  screen_.UpdateSensorData(true, SensorSnapshot({pm}));
  EXPECT_EQ(screen_.ScreenAsObject(), "");
}

TEST_F(SensorSummary, EnteringRefreshesTheBarsSettings) {
  EXPECT_FALSE(screen_.OnScreenChange(true));
  // Entering reads the location setting; changing it and then leaving does not read it again.
  EXPECT_EQ(common_->getBkgndBot().locationLabel->Text, "Location 03");
  config_.settings[keys::kLogLocation] = "04";
  EXPECT_FALSE(screen_.OnScreenChange(false));  // leaving: nothing
  EXPECT_EQ(common_->getBkgndBot().locationLabel->Text, "Location 03");
}

TEST_F(SensorSummary, HeadTextsAreCleanedAndCutOnTheRows) {
  const std::string name = std::string(300, 'x') + "\xff\n";
  auto ch = SensorChannel(name, 1, 1);
  ch.Error = helpers::Error::New("bad\tframe\xc3");
  screen_.UpdateSensorData(true, SensorSnapshot({ch}));
  const auto row = rowFor(0);
  // The 300-character name is cut to kMaxShownChars, which also drops the bytes that follow the
  // x's.
  EXPECT_EQ(row->name->Text(), std::string(kMaxShownChars, 'x'));
  // In the error text the tab is shown as a space and the bad trailing byte as U+FFFD.
  EXPECT_EQ(row->unit->Text(), "ppm (bad frame\uFFFD)");
}

TEST_F(SensorSummary, OddChannelListsDrawWithoutTrouble) {
  // No channels and no error: an empty list, nothing to page.
  screen_.UpdateSensorData(true, SensorSnapshot({}));
  EXPECT_TRUE(screen_.listBox()->Visible());
  EXPECT_FALSE(screen_.SupportsLRNavigation());
  render(screen_);

  // 99 channels with names of any length and bytes.
  std::vector<DisplayDetail> list;
  for (int i = 0; i < 99; ++i) {
    // Names grow up to 294 x's plus bad bytes; the value 1e30 with a decimal count from -50 to 48
    // lies outside 0..kMaxDecimals on both sides.
    auto ch = SensorChannel(std::string(static_cast<std::size_t>(i * 3), 'x') + "\xff\xfe\n\t",
                            1e30f, 40);
    ch.DisplayDecimalPoints = i - 50;
    list.push_back(ch);
  }
  screen_.UpdateSensorData(true, SensorSnapshot(list));
  EXPECT_EQ(screen_.listBox()->Length(), 99);
  EXPECT_EQ(screen_.dataLayout(), (ItemLayoutParams{11, 8, 22}));
  render(screen_);
  // Scrolling to the last of 99 rows must move the offset, since only eight fit the page.
  screen_.listBox()->ScrollTo(98);
  render(screen_);
  EXPECT_GT(screen_.listBox()->Offset(), 0);
}

}  // namespace
}  // namespace screens
