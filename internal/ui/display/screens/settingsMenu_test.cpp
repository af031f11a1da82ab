// The Settings screen: pages, rows, the edit actions and queries, the buttons for the
// selected row, the info bar and the description.
#include "internal/ui/display/screens/settingsMenu.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/hvColours/hvColours.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using menuitem::InputType;
using testing::DescriptionOf;
using tpmenu::MenuAction;
using tpmenu::MenuQuery;
using tpmenu::QryOnScreenSettingsResult;
using Options = std::vector<std::string>;

// The colour the tests expect on a disabled row's name and value.
const QColor kGrey(216, 216, 216);
// The colour the tests expect on an enabled row's value.
const QColor kValueBlue(0x33, 0x66, 0x8C);

// The activity log, recorded.
class recordingStore final : public halStorager {
 public:
  // One recorded call to LogUserActivity.
  struct entry {
    std::string user;
    tphalStorage::DBActivityType type;
    std::string data;
  };
  std::vector<entry> entries;
  // Returned from every call, so a test can make the activity log fail.
  helpers::Error err;

  helpers::Error LogUserActivity(const std::string& userID, tphalStorage::DBActivityType activity,
                                 const std::string& data) override {
    entries.push_back({userID, activity, data});
    return err;
  }
};

// A row of the named page. Rows that carry no value, such as child links, pass false.
tpmenu::PageItemCfg row(const std::string& page, const std::string& text,
                        const std::string& purpose, bool hasValue = true) {
  tpmenu::PageItemCfg r;
  r.PageName = page;
  r.Text = text;
  r.Purpose = purpose;
  r.HasValue = hasValue;
  return r;
}

std::shared_ptr<const tpmenu::Resource> tickIcon() {
  // Built once, so every call hands back the same pointer. The screen's icon cache is keyed by
  // that pointer.
  static const auto icon = [] {
    const images::Resource picture = images::GetIcon(images::IconID::Tick);
    return std::make_shared<const tpmenu::Resource>(
        tpmenu::Resource{picture.Name, picture.Content.toStdString()});
  }();
  return icon;
}

// A page as the menu engine hands it over.
std::shared_ptr<const tpmenu::PageContentCfg> shared(tpmenu::PageContentCfg page) {
  return std::make_shared<const tpmenu::PageContentCfg>(std::move(page));
}

// The "Units" page: option rows, a child link, a disabled row, a row with its own icon and
// a value without options.
tpmenu::PageContentCfg unitsPage() {
  tpmenu::PageContentCfg page;
  page.PageItems.push_back(row("Units", "Gas Units", keys::kUnitsGas));
  page.PageItems.push_back(row("Units", "Particulate Units", keys::kUnitsPM));
  // A child link row: no purpose and no value.
  auto more = row("Units", "Standard Conditions", "", false);
  more.ChildPage = "STP";
  page.PageItems.push_back(more);
  auto temp = row("Units", "Temperature", keys::kUnitsTemp);
  temp.DispFlag = tpmenu::MenuDispFlag::Disabled;
  temp.ChildPage = "Temperature";  // disabled: no chevron either
  page.PageItems.push_back(temp);
  auto aqi = row("Units", "AQI", keys::kAQIOn);
  aqi.Icon = tickIcon();
  page.PageItems.push_back(aqi);
  // "sVersion" has a stored value but no options, so its row is plain.
  page.PageItems.push_back(row("Units", "Version", "sVersion"));
  return page;
}

// The "Alarms" page: a channel and the two levels edited with the spinner.
tpmenu::PageContentCfg alarmsPage() {
  tpmenu::PageContentCfg page;
  // Row 0, the alarm channel, has options and is not a spinner.
  page.PageItems.push_back(row("Alarms", "Channel", keys::kAlarmChannel));
  auto trig = row("Alarms", "- Trigger", keys::kAlarmTrigLev);
  trig.Spinner = true;
  page.PageItems.push_back(trig);
  auto warn = row("Alarms", "- Warning", keys::kAlarmWarningLev);
  warn.Spinner = true;
  page.PageItems.push_back(warn);
  auto span = row("Alarms", "Span", "dSpan-NO2");  // a spinner row that is not a level
  span.Spinner = true;
  page.PageItems.push_back(span);
  return page;
}

class SettingsMenu : public testing::ScreensTest {
 protected:
  SettingsMenu() {
    // Stored values for every purpose used on the two pages. The number format drives the padded
    // spinner form.
    config_.settings = {
        {keys::kUnitsGas, "ppm"},
        {keys::kUnitsPM, "µg/m³"},
        {keys::kUnitsTemp, "Celsius"},
        {keys::kAQIOn, "On"},
        {"sVersion", "3.4.1"},
        {keys::kAlarmChannel, "NO2"},
        {keys::kAlarmTrigLev, "5 ppm"},
        {keys::kAlarmWarningLev, "2 ppm"},
        {"dSpan-NO2", "1.000"},
        {keys::kNumberFormat, "1234.56"}};  // plain numbers unless a test says otherwise
    // The trigger level has options too, but as a spinner row it never shows them.
    config_.options = {{keys::kUnitsGas, {"ppm", "ppb", "µg/m³", "mg/m³"}},
                       {keys::kUnitsPM, {"µg/m³", "mg/m³"}},
                       {keys::kUnitsTemp, {"Celsius", "Fahrenheit"}},
                       {keys::kAQIOn, {"Off", "On"}},
                       {keys::kAlarmChannel, {"NO2", "O3"}},
                       {keys::kAlarmTrigLev, {"1 ppm", "5 ppm", "10 ppm"}}};
  }

  ScreenDeps withStore() {
    // The store is wired in before the screen takes its dependencies. store_ is declared before
    // screen_, so it already exists when withStore runs.
    services_.Storage = &store_;
    return deps();
  }

  // The rows as the list shows them now (the list lays the screen out on first use).
  void redraw() { render(screen_); }

  std::shared_ptr<menuitem::MenuListItem> widget(int index) {
    // Null when the list has not drawn that row since the last page.
    auto w = screen_.rowWidget(index);
    EXPECT_TRUE(w) << "no widget for row " << index;
    return w;
  }

  // Shows a page with a row selected and the rows drawn.
  void show(const tpmenu::PageContentCfg& page, int selected) {
    // An error from UpdateMenuPageContent would fail here, before the rows are drawn.
    EXPECT_FALSE(screen_.UpdateMenuPageContent(shared(page), selected));
    redraw();
  }

  bool act(MenuAction action, const std::string& value = "", const std::string& purpose = "") {
    // Both edit arguments default to empty; only ValueChanged uses them.
    return screen_.UpdateMenuScrn(action, MenuEditArgs{value, purpose});
  }
  MenuQueryAnswer query(MenuQuery q, const std::string& setting = "",
                        std::string* purpose = nullptr) {
    // purpose is the optional output that IsEditing fills with the edited row's purpose.
    return screen_.QueryMenuScrn(q, MenuQueryArg{setting, purpose});
  }

  recordingStore store_;
  // Built once per test with the recording store.
  SettingsMenuScreen screen_{withStore()};
};

TEST(SettingsMenuKeys, ButtonsAsKeyNames) {
  const struct {
    buttons::ID id;
    std::optional<std::string_view> name;
  } cases[] = {
      {buttons::ID::Up, "Up"},
      {buttons::ID::Right, "Right"},
      {buttons::ID::Down, "Down"},
      {buttons::ID::Left, "Left"},
      {buttons::ID::Ok, "KP_Enter"},
      {buttons::ID::Pwr, std::nullopt},
      {buttons::ID::PwrLatch, std::nullopt},
      {buttons::ID::None, std::nullopt},
      {buttons::ID::Unassigned, std::nullopt},
      {buttons::ID{42}, std::nullopt},
  };
  // Only the four arrows and Ok have key names, and Ok's name is "KP_Enter". Power, latch, none,
  // unassigned and an unlisted value of 42 have none.
  for (const auto& c : cases) {
    EXPECT_EQ(KeyNameFor(c.id), c.name) << static_cast<int>(c.id);
  }
}

TEST_F(SettingsMenu, LevelsInSpinnerFormForEveryNumberFormat) {
  const struct {
    std::string format;  // the user's number format
    std::string value, purpose, spun;
  } cases[] = {
      {"1234.56", "5 ppm", keys::kAlarmTrigLev, "0005.000 ppm"},
      {"1234.56", "200 ppb", keys::kAlarmTrigLev, "0000200 ppb"},
      {"1234.56", "12 µg/m³", keys::kAnalog0VLevel, "0000012 µg/m³"},
      {"1234.56", "1.25 mg/m³", keys::kAnalog5VLevel, "0001.250 mg/m³"},
      {"1234.56", "0.0005 ppm", keys::kAlarmWarningLev, "0000.001 ppm"},  // rounded to 3 decimals
      {"1234.56", "12345.5 ppm", keys::kAlarmTrigLev, "12345.500 ppm"},   // longer: no zeros added
      {"1234.56", "Level 5", keys::kAlarmTrigLev, "Level 0005.000"},
      {"1234.56", "0005.000 ppm", keys::kAlarmTrigLev, "0005.000 ppm"},  // already in form
      {"1234.56", "None", keys::kAlarmTrigLev, "None"},                  // no number: as it was
      {"1234.56", "", keys::kAlarmTrigLev, ""},
      {"1234.56", "1.2.3 ppm", keys::kAlarmTrigLev, "1.2.3 ppm"},  // not a number: localised only
      // A comma as decimal mark.
      {"1234,56", "5 ppm", keys::kAlarmTrigLev, "0005,000 ppm"},
      {"1234,56", "5,5 ppm", keys::kAlarmTrigLev, "0005,500 ppm"},
      {"1234,56", "0005,000 ppm", keys::kAlarmTrigLev, "0005,000 ppm"},
      {"1234,56", "200 ppb", keys::kAlarmTrigLev, "0000200 ppb"},
      // The default format with its group separator: the spinner skips it.
      {"1,234.56", "5 ppm", keys::kAlarmTrigLev, "0,005.000 ppm"},
      {"1,234.56", "1,234.5 ppm", keys::kAlarmTrigLev, "1,234.500 ppm"},
      {"1,234.56", "0,005.000 ppm", keys::kAlarmTrigLev, "0,005.000 ppm"},
      {"1,234.56", "200 ppb", keys::kAlarmTrigLev, "0,000,200 ppb"},
      // Points between the groups, a comma as decimal mark.
      {"1.234,56", "5 ppm", keys::kAlarmTrigLev, "0.005,000 ppm"},
      {"1.234,56", "1.234,5 ppm", keys::kAlarmTrigLev, "1.234,500 ppm"},
  };
  // valForSpinner localises through config_, so changing the format in place is enough for each
  // case.
  for (const auto& c : cases) {
    config_.settings[keys::kNumberFormat] = c.format;
    EXPECT_EQ(valForSpinner(config_, c.value, c.purpose), c.spun) << c.value << " in " << c.format;
  }
}

TEST_F(SettingsMenu, PageTitleNameAndActivityRecord) {
  tpmenu::PageContentCfg top;
  // A top page row: an empty page name and a child link.
  top.PageItems.push_back(row("", "Units", "", false));
  top.PageItems.back().ChildPage = "Units";
  const struct {
    tpmenu::PageContentCfg page;
    std::string title, name, activity;
    std::vector<std::string> entered;
  } cases[] = {
      {top, "Settings", "Main", "Settings:Main", {""}},
      {unitsPage(), "Settings: Units", "Units", "Settings:Units", {"Units"}},
      {tpmenu::PageContentCfg{}, "Settings", "Main", "Settings:Main", {}},
  };
  EXPECT_EQ(screen_.title()->Text, "Settings");
  EXPECT_TRUE(screen_.title()->Style.Bold);
  EXPECT_EQ(screen_.title()->Alignment, toolkit::TextAlign::Center);
  EXPECT_EQ(screen_.ScreenNameExtn(), "Main");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything recorded is cleared before each case, so each one sees only its own page.
    menu_.pagesEntered.clear();
    store_.entries.clear();
    sink_.Clear();
    EXPECT_FALSE(screen_.UpdateMenuPageContent(shared(c.page), 0));
    EXPECT_EQ(screen_.title()->Text, c.title);
    EXPECT_EQ(screen_.ScreenNameExtn(), c.name);
    EXPECT_EQ(menu_.pagesEntered, c.entered);
    ASSERT_EQ(store_.entries.size(), 1u);
    EXPECT_EQ(store_.entries[0].user, "");
    EXPECT_EQ(store_.entries[0].type, tphalStorage::DBActivityType::Scrn);
    EXPECT_EQ(store_.entries[0].data, c.activity);
    // Only the empty page is reported.
    EXPECT_EQ(sink_.Contains("unexpected menu with no items ???"), c.entered.empty());
  }
  // A failing activity log changes nothing.
  store_.err = helpers::Error::New("database is locked");
  // A failing log still gives no error, and the page is still taken.
  EXPECT_FALSE(screen_.UpdateMenuPageContent(shared(unitsPage()), 0));
  EXPECT_EQ(screen_.ScreenNameExtn(), "Units");
}

TEST_F(SettingsMenu, SelectionFollowsTheListOnly) {
  // Row 2 is selected and the rows are drawn.
  show(unitsPage(), 2);
  EXPECT_EQ(screen_.selectedRow(), 2);
  EXPECT_EQ(screen_.listBox()->Selected(), 2);

  // Clearing the selection leaves the row recorded; an index outside the page selects
  // nothing and leaves it too.
  screen_.SelectListItem(-1);
  // The list shows nothing selected while the screen keeps row 2.
  EXPECT_FALSE(screen_.listBox()->Selected());
  EXPECT_EQ(screen_.selectedRow(), 2);
  screen_.SelectListItem(1);
  EXPECT_EQ(screen_.listBox()->Selected(), 1);
  EXPECT_EQ(screen_.selectedRow(), 1);
  // Index 99 selects nothing, so row 1 stays recorded.
  screen_.SelectListItem(99);
  EXPECT_EQ(screen_.selectedRow(), 1);

  // A page given with -1 selects no row and keeps the old index 1.
  EXPECT_FALSE(screen_.UpdateMenuPageContent(shared(alarmsPage()), -1));
  EXPECT_FALSE(screen_.listBox()->Selected());
  EXPECT_EQ(screen_.selectedRow(), 1);
  // The Units page has six rows, so 5 is inside it and becomes the selection.
  EXPECT_FALSE(screen_.UpdateMenuPageContent(shared(unitsPage()), 5));
  EXPECT_EQ(screen_.selectedRow(), 5);
}

TEST_F(SettingsMenu, RowsShowTheirValueOptionsStateAndIcons) {
  // Row 1 is selected, so only that row is bold and in the Selected state.
  show(unitsPage(), 1);
  snapshot(screen_, "settings-units");

  const struct {
    int index;
    std::string name;
    InputType type;
    Options options;
    std::string value;
    menuitem::State state;
    bool disabled, multi, icon;
  } cases[] = {
      {0,
       "Gas Units",
       InputType::Options,
       {"ppm", "ppb", "µg/m³", "mg/m³"},
       "ppm",
       menuitem::State::Normal,
       false,
       true,
       false},
      {1,
       "Particulate Units",
       InputType::Options,
       {"µg/m³", "mg/m³"},
       "µg/m³",
       menuitem::State::Selected,
       false,
       true,
       false},
      {2,
       "Standard Conditions",
       InputType::Plain,
       {""},
       "",
       menuitem::State::Normal,
       false,
       false,
       true},
      {3,
       "Temperature",
       InputType::Plain,
       {"Celsius"},
       "Celsius",
       menuitem::State::Normal,
       true,
       false,
       false},
      {4,
       "AQI",
       InputType::Options,
       {"Off", "On"},
       "On",
       menuitem::State::Normal,
       false,
       true,
       true},
      {5,
       "Version",
       InputType::Plain,
       {"3.4.1"},
       "3.4.1",
       menuitem::State::Normal,
       false,
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto w = widget(c.index);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->name->Text(), c.name);
    EXPECT_EQ(w->itemType, c.type);
    EXPECT_EQ(w->selector->options, c.options);
    EXPECT_EQ(w->selector->selection, c.value);
    EXPECT_EQ(w->state, c.state);
    EXPECT_EQ(w->name->style.Bold, c.state != menuitem::State::Normal);
    EXPECT_EQ(w->Disabled(), c.disabled);
    EXPECT_EQ(w->name->colour, c.disabled ? kGrey : QColor(Qt::black));
    EXPECT_EQ(w->selector->colour, c.disabled ? kGrey : kValueBlue);
    EXPECT_EQ(w->selector->isMultiSelect, c.multi);
    EXPECT_EQ(w->icon->Visible(), c.icon);
  }
  // The child link shows the arrow in its icon slot, which is why row 2's icon is visible.
  EXPECT_EQ(widget(2)->icon->Resource, menuitem::MoreArrow());
  // The disabled Temperature row has a child page but shows no chevron.
  EXPECT_FALSE(widget(3)->hasChild);
  ASSERT_TRUE(widget(4)->customResource);
  // Row 4's own icon is handed over as a toolkit resource with the picture's name and bytes.
  EXPECT_EQ(widget(4)->customResource->Name(), "tick.svg");
  EXPECT_EQ(widget(4)->customResource->Content().toStdString(), tickIcon()->Bytes);

  // A row of another page drawn in a reused widget takes that row's kind wholly.
  show(alarmsPage(), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(widget(i)->icon->Visible()) << i;
    EXPECT_FALSE(widget(i)->Disabled()) << i;
  }
  EXPECT_EQ(widget(1)->itemType, InputType::Spinner);
  // The selected spinner row shows the stored text while it is not edited.
  EXPECT_EQ(widget(1)->spinner->value, "5 ppm");  // not edited: as stored
  EXPECT_EQ(widget(1)->spinner->displayValue, "5 ppm");
}

TEST_F(SettingsMenu, OutsideTextsAreShownSafelyAndDescribedAsGiven) {
  tpmenu::PageContentCfg page;
  // A control byte and an invalid byte in a row's text.
  page.PageItems.push_back(row("Wi-Fi", "Home\x01Net\xff", "", false));
  show(page, 0);
  // On screen, both bytes are replaced.
  EXPECT_EQ(widget(0)->name->Text(), "Home Net\xEF\xBF\xBD");
  const auto d = DescriptionOf(screen_.ScreenAsObject());
  // The description keeps the control byte and replaces only the invalid byte.
  EXPECT_EQ(d["Menu"]["Items"][0]["Name"], "Home\x01Net\xEF\xBF\xBD");
}

TEST_F(SettingsMenu, EditActionsAnswerWhetherTheEditStateChanged) {
  show(alarmsPage(), 1);
  const struct {
    MenuAction action;
    bool changed, editing;
  } steps[] = {
      {MenuAction::CancelEdit, false, false},  // nothing to cancel
      {MenuAction::AcceptEdit, false, false},
      {MenuAction::ValueChanged, false, false},  // not editing
      {MenuAction::StartEdit, true, true},
      {MenuAction::StartEdit, false, true},  // twice: the second changes nothing
      {MenuAction::ValueChanged, true, true},
      {MenuAction{9}, false, true},
      {MenuAction::CancelEdit, true, false},
      {MenuAction::StartEdit, true, true},
      {MenuAction::AcceptEdit, true, false},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    // Every step passes the same value and purpose; only ValueChanged keeps them.
    EXPECT_EQ(act(steps[i].action, "0007.000 ppm", keys::kAlarmTrigLev), steps[i].changed) << i;
    EXPECT_EQ(screen_.editing(), steps[i].editing) << i;
    // The IsEditing query follows the edit flag through every step, since row 1 stays selected.
    EXPECT_EQ(query(MenuQuery::IsEditing).IsEditing, steps[i].editing) << i;
  }
  // Ending the edit drops the value dialled in.
  EXPECT_EQ(screen_.editValue(), "");
  // After AcceptEdit, the stored value is shown again and is not marked as coming from the edit.
  EXPECT_EQ(query(MenuQuery::OnScreenSetting, keys::kAlarmTrigLev).Setting,
            (QryOnScreenSettingsResult{"5 ppm", false}));
}

TEST_F(SettingsMenu, AValueChangeNeedsTheSelectedRowsWidget) {
  // The page is given but its rows were never drawn: no widget for the selected row.
  EXPECT_FALSE(screen_.UpdateMenuPageContent(shared(alarmsPage()), 1));
  // Starting an edit needs no widget.
  EXPECT_TRUE(act(MenuAction::StartEdit));
  EXPECT_FALSE(act(MenuAction::ValueChanged, "0007.000 ppm", keys::kAlarmTrigLev));
  EXPECT_EQ(screen_.editValue(), "");
  // With no widget there is no edited text either.
  EXPECT_EQ(query(MenuQuery::EditedValue).Text, "");
  // Drawing creates row 1's widget, after which the change is accepted.
  redraw();
  EXPECT_TRUE(act(MenuAction::ValueChanged, "0007.000 ppm", keys::kAlarmTrigLev));
  EXPECT_EQ(screen_.editValue(), "0007.000 ppm");
}

TEST_F(SettingsMenu, TheDialledValueStandsInForItsSettingOnly) {
  show(alarmsPage(), 1);
  EXPECT_EQ(query(MenuQuery::OnScreenSetting, keys::kAlarmTrigLev).Setting,
            (QryOnScreenSettingsResult{"5 ppm", false}));
  // From here row 1, the trigger level, is being edited.
  ASSERT_TRUE(act(MenuAction::StartEdit));
  // Editing but nothing dialled in yet: the stored value.
  EXPECT_EQ(query(MenuQuery::OnScreenSetting, keys::kAlarmTrigLev).Setting,
            (QryOnScreenSettingsResult{"5 ppm", false}));
  ASSERT_TRUE(act(MenuAction::ValueChanged, "12 ppm", keys::kAlarmTrigLev));
  EXPECT_EQ(query(MenuQuery::OnScreenSetting, keys::kAlarmTrigLev).Setting,
            (QryOnScreenSettingsResult{"12 ppm", true}));
  // Other settings, including an empty purpose, keep their stored values.
  for (const char* other : {keys::kAlarmWarningLev, keys::kUnitsGas, ""}) {
    EXPECT_EQ(query(MenuQuery::OnScreenSetting, other).Setting,
              (QryOnScreenSettingsResult{config_.UserConfigStr(other), false}))
        << other;
  }
  // The row itself shows it too, in spinner form.
  redraw();
  // Once drawn, "12 ppm" takes the padded form "0012.000 ppm".
  EXPECT_EQ(widget(1)->spinner->value, "0012.000 ppm");
}

TEST_F(SettingsMenu, IsEditingTellsThePurposeOfTheEditedRow) {
  show(alarmsPage(), 2);
  // The output is overwritten even when nothing is being edited.
  std::string purpose = "stale";
  EXPECT_FALSE(query(MenuQuery::IsEditing, "", &purpose).IsEditing);
  EXPECT_EQ(purpose, "");
  act(MenuAction::StartEdit);
  EXPECT_TRUE(query(MenuQuery::IsEditing, "", &purpose).IsEditing);
  // Row 2 is the warning level.
  EXPECT_EQ(purpose, keys::kAlarmWarningLev);
  EXPECT_TRUE(query(MenuQuery::IsEditing).IsEditing);  // no text to fill
  // An unknown query has no answer.
  const auto none = screen_.QueryMenuScrn(MenuQuery{7}, {});
  EXPECT_FALSE(none.IsEditing);
  EXPECT_EQ(none.Text, "");
}

TEST_F(SettingsMenu, EditingALevelInEveryNumberFormat) {
  const struct {
    std::string format, stored;
    std::string spun, idle;
    // Right skips the separators. In "0,005.000" the cursor moves from 0 to 2 over the comma, then
    // to 3, 4, and 6 over the point.
    std::vector<int> cursor;  // after each of four Rights
    std::string afterDown;    // Down on the last of them
  } cases[] = {
      {"1234.56", "5 ppm", "0005.000 ppm", "5 ppm", {1, 2, 3, 5}, "0005.100 ppm"},
      {"1234,56", "5 ppm", "0005,000 ppm", "5 ppm", {1, 2, 3, 5}, "0005,100 ppm"},
      {"1,234.56", "5 ppm", "0,005.000 ppm", "5 ppm", {2, 3, 4, 6}, "0,005.100 ppm"},
      {"1234.56", "200 ppb", "0000200 ppb", "200 ppb", {1, 2, 3, 4}, "0000300 ppb"},
      {"1234.56", "12 µg/m³", "0000012 µg/m³", "12 µg/m³", {1, 2, 3, 4}, "0000112 µg/m³"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spun);
    config_.settings[keys::kNumberFormat] = c.format;
    config_.settings[keys::kAlarmTrigLev] = c.stored;
    show(alarmsPage(), 1);
    auto w = widget(1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->spinner->value, c.stored);
    // The row is selected but not yet edited.
    EXPECT_EQ(w->spinner->state, runespinner::State::Selected);

    ASSERT_TRUE(act(MenuAction::StartEdit));
    redraw();
    EXPECT_EQ(w->spinner->value, c.spun);
    EXPECT_EQ(w->spinner->state, runespinner::State::Editing);
    // The cursor starts on the first character.
    EXPECT_EQ(w->spinner->activeRune, 0);
    EXPECT_EQ(query(MenuQuery::EditedValue).Text, c.spun);
    for (std::size_t i = 0; i < c.cursor.size(); ++i) {
      EXPECT_TRUE(screen_.Navigate(buttons::ID::Right)) << i;
      EXPECT_EQ(w->spinner->activeRune, c.cursor[i]) << i;
    }
    // Down raises the digit under the cursor by one. In "0005.000" that is the first decimal,
    // giving "0005.100"; in "0000200" it is the 2, giving "0000300".
    EXPECT_TRUE(screen_.Navigate(buttons::ID::Down));
    const std::string shown = query(MenuQuery::EditedValue).Text;
    EXPECT_EQ(shown, c.afterDown);
    // What the engine does next: the value dialled in comes back as a change. The row
    // keeps it (and its cursor) at every later update.
    ASSERT_TRUE(act(MenuAction::ValueChanged, shown, keys::kAlarmTrigLev));
    // Two draws show the value and the cursor are kept across repeated updates.
    redraw();
    redraw();
    EXPECT_EQ(w->spinner->value, c.afterDown);
    EXPECT_EQ(w->spinner->activeRune, c.cursor.back());

    // Accepting goes back to the stored value (the engine writes the setting).
    ASSERT_TRUE(act(MenuAction::AcceptEdit));
    redraw();
    EXPECT_EQ(w->spinner->value, c.stored);
    // Once the edit ends, both the value and the display are back to the stored text.
    EXPECT_EQ(w->spinner->displayValue, c.idle);
    EXPECT_EQ(w->spinner->state, runespinner::State::Selected);
  }
}

TEST_F(SettingsMenu, OnlyTheFourLevelsTakeTheSpinnerForm) {
  // Row 3 is the span: a spinner row that is not a level.
  show(alarmsPage(), 3);
  act(MenuAction::StartEdit);
  redraw();
  EXPECT_EQ(widget(3)->itemType, InputType::Spinner);
  // Even while edited it keeps its stored "1.000", with no padding.
  EXPECT_EQ(widget(3)->spinner->value, "1.000");
  // The other level, not being edited, stays as stored.
  EXPECT_EQ(widget(2)->spinner->value, "2 ppm");
}

TEST_F(SettingsMenu, SnapshotOfAnEditedLevel) {
  show(alarmsPage(), 1);
  act(MenuAction::StartEdit);
  redraw();
  // Three Rights bring the cursor to index 3, the 5 in "0005.000".
  screen_.Navigate(buttons::ID::Right);
  screen_.Navigate(buttons::ID::Right);
  screen_.Navigate(buttons::ID::Right);
  ASSERT_EQ(widget(1)->spinner->activeRune, 3);
  ASSERT_TRUE(
      act(MenuAction::ValueChanged, query(MenuQuery::EditedValue).Text, keys::kAlarmTrigLev));
  snapshot(screen_, "settings-editing");
  const auto w = widget(1);
  auto& r = static_cast<runespinner::spinnerRenderer&>(w->spinner->Renderer());
  EXPECT_TRUE(r.TextObject()->Visible());
  EXPECT_EQ(r.TextObject()->Content, "0005.000 ppm");
  // While editing, the text object with the cursor is shown and the idle display text is hidden.
  EXPECT_FALSE(r.DisplayText()->Visible());
  EXPECT_EQ(r.Cursor()->FillColor, QColor(0x21, 0x96, 0xF3, 0x7F));
  EXPECT_GT(r.Cursor()->GetSize().Width, 0);
  // The cursor lies on the 5, right of the text's start.
  EXPECT_GT(r.Cursor()->GetPosition().X, r.TextObject()->GetPosition().X);
}

TEST_F(SettingsMenu, LeavingWhileEditingDropsTheEdit) {
  show(alarmsPage(), 1);
  act(MenuAction::StartEdit);
  redraw();
  // Up on the first digit turns 0 into 9, which gives "9005.000 ppm".
  screen_.Navigate(buttons::ID::Up);
  act(MenuAction::ValueChanged, query(MenuQuery::EditedValue).Text, keys::kAlarmTrigLev);
  ASSERT_EQ(screen_.editValue(), "9005.000 ppm");

  menu_.pagesEntered.clear();
  // Leaving the screen drops the edit without announcing the page.
  EXPECT_FALSE(screen_.OnScreenChange(false));
  EXPECT_FALSE(screen_.editing());
  EXPECT_EQ(screen_.editValue(), "");
  EXPECT_TRUE(menu_.pagesEntered.empty());
  // Coming back announces the current page again.
  EXPECT_FALSE(screen_.OnScreenChange(true));
  EXPECT_EQ(menu_.pagesEntered, (std::vector<std::string>{"Alarms"}));
  redraw();
  // After the redraw the row shows the stored value again and is Selected, no longer Editing.
  EXPECT_EQ(widget(1)->spinner->value, "5 ppm");
  EXPECT_EQ(widget(1)->state, menuitem::State::Selected);
  EXPECT_EQ(query(MenuQuery::OnScreenSetting, keys::kAlarmTrigLev).Setting,
            (QryOnScreenSettingsResult{"5 ppm", false}));
  // Leaving while not editing changes nothing either.
  EXPECT_FALSE(screen_.OnScreenChange(false));
  EXPECT_FALSE(screen_.editing());
}

TEST_F(SettingsMenu, ButtonsForTheSelectedRow) {
  // Row 0 is the gas units row with four options.
  show(unitsPage(), 0);
  const auto gas = widget(0);
  const struct {
    buttons::ID id;
    bool used;
    std::string selection;
  } cases[] = {
      {buttons::ID::Pwr, false, "ppm"},   {buttons::ID::Left, false, "ppm"},
      {buttons::ID::Right, false, "ppm"}, {buttons::ID::Ok, false, "ppm"},
      {buttons::ID::Down, true, "ppb"},   {buttons::ID::Up, true, "ppm"},
      {buttons::ID::Up, true, "mg/m³"},   {buttons::ID::PwrLatch, false, "mg/m³"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen_.Navigate(c.id), c.used) << static_cast<int>(c.id);
    EXPECT_EQ(gas->selector->selection, c.selection) << static_cast<int>(c.id);
  }
  // EditedValue reports the selection even though no edit was started.
  EXPECT_EQ(query(MenuQuery::EditedValue).Text, "mg/m³");

  // A spinner row: Left on the first character is the engine's (cancel), Ok is the row's.
  show(alarmsPage(), 1);
  act(MenuAction::StartEdit);
  redraw();
  // Left on the first character is not used by the row, so the engine can treat it as cancel.
  EXPECT_FALSE(screen_.Navigate(buttons::ID::Left));
  EXPECT_TRUE(screen_.Navigate(buttons::ID::Ok));
  EXPECT_FALSE(screen_.Navigate(buttons::ID::Pwr));
  // Ok was taken by the row but left the value as it was.
  EXPECT_EQ(widget(1)->spinner->value, "0005.000 ppm");

  // No widget for the selected row (nothing drawn yet): nothing to hand the button to.
  SettingsMenuScreen fresh(deps());
  EXPECT_FALSE(fresh.UpdateMenuPageContent(shared(unitsPage()), 0));
  EXPECT_FALSE(fresh.Navigate(buttons::ID::Down));
  EXPECT_EQ(fresh.QueryMenuScrn(MenuQuery::EditedValue, {}).Text, "");
}

TEST_F(SettingsMenu, InfoBarOfThePageOnScreenOnly) {
  const auto& bar = screen_.infoBar();
  // No page yet: dropped.
  screen_.SetMenuInfoBarLabel("", {"line"}, {}, 0, false);
  EXPECT_FALSE(bar->Visible());
  show(unitsPage(), 0);
  // A request for another page is dropped and leaves the default background.
  screen_.SetMenuInfoBarLabel("Alarms", {"Another page"}, {}, 37, false);
  EXPECT_FALSE(bar->Visible());
  EXPECT_EQ(bar->background->FillColor, bar->defColour);

  screen_.SetMenuInfoBarLabel("Units", {"Standard conditions:", "25 °C, 1 atm"}, {12, 10}, 37,
                              false);
  EXPECT_TRUE(bar->Visible());
  // Two lines give three widgets: a spacer and the two lines.
  EXPECT_EQ(bar->infoWidgets.size(), 3u);  // a spacer and the two lines
  EXPECT_EQ(bar->background->FillColor, hvColours::Colour(hvColours::HalvornThemeColour{37}));
  snapshot(screen_, "settings-infobar");

  // Background only: the colour changes, the lines stay.
  screen_.SetMenuInfoBarLabel("Units", {}, {}, 6, true);
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(bar->infoWidgets.size(), 3u);
  EXPECT_EQ(bar->background->FillColor, hvColours::Colour(hvColours::HalvornThemeColour{6}));
  // No lines hide the bar.
  screen_.SetMenuInfoBarLabel("Units", {}, {}, 0, false);
  EXPECT_FALSE(bar->Visible());
}

TEST_F(SettingsMenu, DescriptionListsTheRowsWithTheValuesOnTheirWidgets) {
  // Before any page: the title alone.
  EXPECT_EQ(DescriptionOf(screen_.ScreenAsObject()),
            nlohmann::json::parse(R"({"Menu":{"Title":"Settings"}})"));

  show(unitsPage(), 1);
  EXPECT_EQ(DescriptionOf(screen_.ScreenAsObject()), nlohmann::json::parse(R"({"Menu":{
      "Title":"Settings: Units",
      "Selection":{"Name":"Particulate Units","Value":"µg/m³"},
      "Items":[{"Name":"Gas Units","Value":"ppm"},{"Name":"Particulate Units","Value":"µg/m³"},
               {"Name":"Standard Conditions"},{"Name":"Temperature","Value":"Celsius"},
               {"Name":"AQI","Value":"On"},{"Name":"Version","Value":"3.4.1"}]}})"));

  // A spinner row reports the spinner's value; a row never drawn has no value.
  EXPECT_FALSE(screen_.UpdateMenuPageContent(shared(alarmsPage()), 1));
  // The trigger level is edited and drawn, so its spinner reports the padded form.
  act(MenuAction::StartEdit);
  redraw();
  EXPECT_EQ(DescriptionOf(screen_.ScreenAsObject())["Menu"]["Selection"],
            nlohmann::json::parse(R"({"Name":"- Trigger","Value":"0005.000 ppm"})"));

  // The row last selected stays the selection while a page selects nothing; on a page
  // without that row there is none.
  EXPECT_FALSE(screen_.UpdateMenuPageContent(shared(unitsPage()), -1));
  EXPECT_EQ(DescriptionOf(screen_.ScreenAsObject())["Menu"]["Selection"]["Name"],
            "Particulate Units");
  // Index 5 is recorded; the Alarms page has only four rows, so there is no selection after it.
  show(unitsPage(), 5);
  EXPECT_FALSE(screen_.UpdateMenuPageContent(shared(alarmsPage()), -1));
  EXPECT_FALSE(DescriptionOf(screen_.ScreenAsObject())["Menu"].contains("Selection"));
}

}  // namespace
}  // namespace screens
