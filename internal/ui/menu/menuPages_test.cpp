/*
 * Tests how the menu turns its configuration table into linked pages and how the buttons move
 * through them, using the shared MenuTest fixture with its fake display and services. Each test
 * builds the menu, walks it with press, open and select, then checks two things: the pages the
 * menu exposes, and what the fake display recorded (selections, drawn content, actions, dialogs
 * and log lines). The last test runs in a death-test child process, so the exit on an empty table
 * ends only that child.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

using tpmenu::MenuAction;

// An empty subclass, so these tests get their own suite name on the shared fixture.
class MenuPages : public MenuTest {};

TEST_F(MenuPages, TheTableBecomesLinkedPagesWithoutHiddenRows) {
  // Built without InitsComplete: the page structure already exists before the menu is started.
  Menu& m = build(false);
  const auto& pages = m.pages().pages;
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front().Name, "");  // the top page comes first
  EXPECT_EQ(m.pages().curPage, 0);
  EXPECT_EQ(pages.front().pgContentCfg->PageItems.size(), 10u);

  // Hidden rows are not part of their pages.
  const PageList* logging = pageNamed("Logging");
  ASSERT_NE(logging, nullptr);
  std::vector<std::string> texts;
  for (const auto& row : logging->pgContentCfg->PageItems) texts.push_back(row.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Logging", "Location", "Auto-Inc Location",
                                             "Clear Logs", "Export via USB"}));

  // Each page knows the page that links to it; a page only a hidden row links to has none.
  const auto index = [&](const std::string& name) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].Name == name) return static_cast<int>(i);
    }
    return -2;
  };
  EXPECT_EQ(pageNamed("Logging")->parentPage, 0);
  EXPECT_EQ(pageNamed("AQI")->parentPage, index("Units"));
  EXPECT_EQ(pageNamed("LCD")->parentPage, index("System"));
  // Only a hidden row links to this page, so it has no parent.
  EXPECT_EQ(pageNamed("Log Timing")->parentPage, -1);
  EXPECT_EQ(pageNamed("Span Calibration")->parentPage, index("Calibrate"));
}

TEST_F(MenuPages, UpAndDownWrapAroundAndTellTheScreen) {
  build();
  // Cleared so only the selections from the presses below are compared.
  display_.selections.clear();
  press(ID::Up);
  // Up from row 0 of the ten top rows wraps to row 9.
  EXPECT_EQ(menu_->MenuPageSelItem(false), 9);
  press(ID::Down);
  EXPECT_EQ(menu_->MenuPageSelItem(false), 0);
  press(ID::Down);
  // Each move tells the screen the page name ("" for the top page) and the new row.
  EXPECT_EQ(display_.selections,
            (std::vector<std::pair<std::string, int>>{{"", 9}, {"", 0}, {"", 1}}));
}

TEST_F(MenuPages, DisabledRowsAreNeverSelectedAndOkOnOneIsIgnored) {
  // With Wi-Fi off and no credentials, every row on the Wi-Fi page but "Wi-Fi Enabled" is
  // disabled.
  store(keys::kWifiEnabled, "Off");
  wifi_.credentials = false;
  build();
  open("Wi-Fi");
  // Only "Wi-Fi Enabled" is usable: the selection stays and the screen is not told.
  EXPECT_EQ(menu_->MenuPageSelItem(false), 0);
  display_.selections.clear();
  press(ID::Down);
  press(ID::Up);
  EXPECT_EQ(menu_->MenuPageSelItem(false), 0);
  EXPECT_TRUE(display_.selections.empty());

  // A head with an error leaves the calibration page without a usable row.
  display_.data.Err = tpsensor::ErrSensorNotConnected;
  open("Calibrate");
  ASSERT_EQ(display_.shownTexts(),
            (std::vector<std::string>{"Re-Zero the Sensor...", "Span Calibration"}));
  // With no usable row, the screen is told row -1 for the page.
  EXPECT_NE(std::find(display_.selections.begin(), display_.selections.end(),
                      std::pair<std::string, int>{"Calibrate", -1}),
            display_.selections.end());
  display_.actions.clear();
  press(ID::Ok);
  EXPECT_TRUE(logged("Menu ENTER on item: Calibrate:Re-Zero the Sensor... (ignored as disabled)"));
  EXPECT_TRUE(display_.dialogs.empty());
  // Right on the disabled row does not open its child page.
  press(ID::Right);  // "Span Calibration" is not reachable either
  EXPECT_EQ(page(), "Calibrate");
}

TEST_F(MenuPages, LeftGoesBackToTheSameRowAndDoesNothingOnTheTopPage) {
  build();
  // Counts redraws, to show that Left on the top page draws nothing.
  const int drawn = display_.contentUpdates;
  press(ID::Left);
  EXPECT_EQ(page(), "");
  EXPECT_EQ(display_.contentUpdates, drawn);

  // Seven Down presses from row 0 reach row 7.
  for (int i = 0; i < 7; ++i) press(ID::Down);  // "System"
  press(ID::Right);
  EXPECT_EQ(page(), "System");
  EXPECT_EQ(display_.shown.PageItems.front().PageName, "System");
  press(ID::Down);
  press(ID::Left);
  EXPECT_EQ(page(), "");
  // Back on the top page, the selection is the row that led to "System", not the row moved to on
  // the child page.
  EXPECT_EQ(menu_->MenuPageSelItem(false), 7);
  EXPECT_EQ(display_.shown.PageItems.front().PageName, "");
}

TEST_F(MenuPages, RightOnARowWithoutChildGoesToTheRow) {
  build();
  select(keys::kLanguage);
  press(ID::Right);
  EXPECT_EQ(page(), "");
  // A row with no child page hands Right to the display's navigation instead of changing page.
  EXPECT_EQ(display_.navigated, std::vector<ID>{ID::Right});
}

TEST_F(MenuPages, WhileEditingUpAndDownGoToTheRowAndEveryChangeIsPreviewed) {
  build();
  open("System");
  select(keys::kButtonVolume);
  const int row = menu_->MenuPageSelItem(false);
  press(ID::Ok);
  ASSERT_TRUE(display_.editing);
  // Stands in for an edited row that takes every press (returns true) and sets the value shown: Up
  // gives "High", anything else "Low".
  display_.onNavigate = [this](ID id) {
    display_.editedValue = id == ID::Up ? "High" : "Low";
    return true;
  };
  sound_.clicks.clear();

  press(ID::Down);
  press(ID::Up);
  EXPECT_EQ(menu_->MenuPageSelItem(false), row);
  EXPECT_EQ(display_.navigated, (std::vector<ID>{ID::Up, ID::Down}));
  EXPECT_EQ(display_.actions,
            (std::vector<MenuAction>{MenuAction::StartEdit, MenuAction::ValueChanged,
                                     MenuAction::ValueChanged}));
  // Each change is heard at the volume on screen: High (3), then Low (1).
  EXPECT_EQ(sound_.clicks, (std::vector<std::pair<int, bool>>{{3, false}, {1, false}}));

  // Left goes to the row first; only a row that does not use it cancels.
  press(ID::Left);
  // The handler took this Left, so editing goes on.
  EXPECT_TRUE(display_.editing);
  // With no handler the row does not use Left, so the next Left cancels the edit.
  display_.onNavigate = nullptr;
  press(ID::Left);
  EXPECT_FALSE(display_.editing);
  EXPECT_EQ(display_.actions.back(), MenuAction::CancelEdit);
  EXPECT_EQ(page(), "System");
}

TEST_F(MenuPages, AFlagIntoOrOutOfHiddenRebuildsInPlace) {
  build();
  open("System");
  select(keys::kSystemTimezone);  // the last of five rows
  ASSERT_EQ(menu_->MenuPageSelItem(false), 4);
  const int drawn = display_.contentUpdates;

  // Hiding a row rebuilds the current page: the selection on row 4 of five no longer fits and is
  // clamped to row 3.
  menu_->SetMenuItemDispFlag(keys::kBatteryLabel, MenuDispFlag::Hidden);
  EXPECT_EQ(page(), "System");
  EXPECT_EQ(rowOf(keys::kBatteryLabel), -1);
  EXPECT_EQ(menu_->MenuPageSelItem(false), 3);  // the page became shorter
  EXPECT_EQ(display_.contentUpdates, drawn + 1);

  // Disabled keeps the row on the page at its old place, greyed; each real flag change costs one
  // redraw.
  menu_->SetMenuItemDispFlag(keys::kBatteryLabel, MenuDispFlag::Disabled);
  EXPECT_EQ(rowOf(keys::kBatteryLabel), 3);
  EXPECT_EQ(display_.shown.PageItems.at(3).DispFlag, MenuDispFlag::Disabled);
  EXPECT_EQ(display_.contentUpdates, drawn + 2);

  // The same flag again changes nothing and draws nothing.
  menu_->SetMenuItemDispFlag(keys::kBatteryLabel, MenuDispFlag::Disabled);
  // A purpose that no row has is ignored without a redraw.
  menu_->SetMenuItemDispFlag("noSuchPurpose", MenuDispFlag::Disabled);
  EXPECT_EQ(display_.contentUpdates, drawn + 2);
}

TEST_F(MenuPages, AMissingChildPageIsWarnedAtBuildAndAnErrorWhenOpened) {
  // The Language row is pointed at a page that does not exist, before the menu is built.
  cfg_->FindConfigMenuItemForPurpose(keys::kLanguage)->ChildPage = "Nowhere";
  build();
  EXPECT_TRUE(
      logged("Menu Page item has Child 'Nowhere'. Child does not link to any defined "
             "page?"));
  select(keys::kLanguage);
  press(ID::Ok);
  // Ok on that row stays on the top page with the same row selected.
  EXPECT_EQ(page(), "");
  EXPECT_EQ(menu_->MenuPageSelItem(false), rowOf(keys::kLanguage));
  EXPECT_TRUE(logged("Page 'Nowhere' not found in the menu??  Check the menu configuration!"));
  EXPECT_TRUE(logged("Menu ENTER on item: "));
}

TEST_F(MenuPages, SelectionIsClampedAndMovedOffDisabledRows) {
  build();
  open("Wi-Fi");
  // Changed after the page is open, so the Clear Password row stays until WifiCredentialsChanged
  // rebuilds the page.
  wifi_.credentials = false;
  select(keys::kWifiClearPassword);
  display_.selections.clear();
  // The row goes while selected: the selection moves to the next usable row.
  menu_->WifiCredentialsChanged();
  EXPECT_NE(menu_->MenuPageSelItem(false), rowOf(keys::kWifiClearPassword));
  ASSERT_FALSE(display_.selections.empty());
  EXPECT_EQ(display_.selections.back(),
            (std::pair<std::string, int>{"Wi-Fi", menu_->MenuPageSelItem(false)}));
  EXPECT_EQ(menu_->MenuPageSelPurpose(), keys::kWifiEnabled);
}

using MenuPagesDeathTest = MenuPages;

TEST_F(MenuPagesDeathTest, AnEmptyTableEndsTheProgram) {
  // The threadsafe style re-runs the test binary in the child, so the fixture's threads and fakes
  // are not shared.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  cfg_->MenuSettings().SettingsMenu.clear();
  // The menu is built inside the child with a stderr logger, because EXPECT_EXIT matches its text
  // against stderr, not the memory sink.
  EXPECT_EXIT(
      {
        logging::Logger stderrLogger(logging::StderrSink(), clock_);
        Menu m(stderrLogger, Services{*configer_, data_, sound_, sensor_, wifi_, network_, serial_},
               Options{});
      },
      ::testing::ExitedWithCode(1), "there are no menu pgItems defined");
}

}  // namespace
}  // namespace menu::testing
