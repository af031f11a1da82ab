// The time-zone screen: the list for a search text, the keys, the offsets and the
// no-result message.
#include "internal/ui/display/screens/timezoneSelect.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/ui/display/screens/widgets/timezoneOption/timezoneOption.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using domain::timezone::Timezone;
using testing::DescriptionOf;
using M = tpdisplay::ScreenMode;

// The time-zone control: zones by search text; it records every search.
class fakeTimezones final : public timezoneProvider {
 public:
  // Zones keyed by the exact search text; any other text finds nothing.
  std::map<std::string, std::vector<Timezone>> zones;
  // Every search in call order, so a test can tell how often the screen listed zones.
  std::vector<std::string> queries;

  std::vector<Timezone> FilteredTimeZoneList(const std::string& query) override {
    queries.push_back(query);
    const auto it = zones.find(query);
    return it == zones.end() ? std::vector<Timezone>{} : it->second;
  }
  // Always succeeds with an empty error.
  helpers::Error SetTimezone(const std::string&) override { return {}; }
};

Timezone zone(std::string name, std::string abbreviation, helpers::Duration offset) {
  return Timezone{.Name = std::move(name), .Zone = std::move(abbreviation), .Offset = offset};
}

class TimezoneSelectTest : public testing::ScreensTest {
 protected:
  TimezoneSelectTest() {
    // Set before the screen is built, because the constructor takes the provider from deps once.
    services_.TimezoneProvider = &provider_;
    provider_.zones["Europe"] = {zone("Europe/Berlin", "CET", 1h), zone("Europe/Lisbon", "WET", 0h),
                                 zone("Europe/London", "GMT", 0h)};
    // The callbacks only record: each submitted name in order, and a count of Left presses.
    screen_ = std::make_unique<TimezoneSelect>(
        deps(), [this](const std::string& name) { submitted_.push_back(name); },
        [this] { ++lefts_; });
  }

  // The row the list shows for an item.
  std::shared_ptr<timezoneOption::TimezoneOption> rowFor(int index) {
    // A blank row filled through the list's own update callback, so it carries what updateItem
    // writes for that index.
    auto row = timezoneOption::New("", "", "");
    screen_->ListBox()->UpdateItem(index, row);
    return row;
  }
  // True only when the stack holds exactly that one object.
  bool shows(const toolkit::ContainerPtr& c) {
    const auto& objects = screen_->displayedContainer()->Objects();
    return objects.size() == 1 && objects.front() == c;
  }
  bool showsList() {
    const auto& objects = screen_->displayedContainer()->Objects();
    return objects.size() == 1 && objects.front() == screen_->ListBox();
  }
  void press(std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
      // Every key, including those the screen ignores, must report handled.
      EXPECT_TRUE(screen_->OnPress({k})) << k;
    }
  }

  fakeTimezones provider_;
  std::vector<std::string> submitted_;
  int lefts_ = 0;
  std::unique_ptr<TimezoneSelect> screen_;
};

TEST_F(TimezoneSelectTest, BuiltWithTheTitleAndAnEmptyList) {
  ASSERT_TRUE(screen_->Container());
  EXPECT_EQ(screen_->Mode(), M::TimezoneSelect);
  EXPECT_EQ(screen_->frame().bkgColour(), 5);
  EXPECT_FALSE(screen_->frame().hasTopBar());
  EXPECT_FALSE(screen_->frame().hasBotBar());
  EXPECT_EQ(screen_->title()->Text(), "System: Time Zone");
  EXPECT_TRUE(screen_->title()->style.Bold);
  EXPECT_EQ(screen_->title()->alignment, toolkit::TextAlign::Center);
  EXPECT_TRUE(showsList());
  EXPECT_EQ(screen_->ListBox()->Length(), 0);
  EXPECT_EQ(screen_->missingQueryLabel()->Text(), "No timezones found");
  EXPECT_EQ(DescriptionOf(screen_->ScreenAsObject()),
            nlohmann::json::parse(R"({"Generic":{"Title":"TimezoneSelect"}})"));
  EXPECT_TRUE(provider_.queries.empty());  // nothing is listed before a search
}

TEST_F(TimezoneSelectTest, ThreeMatchesFirstInBoldUpAndDownWrap) {
  screen_->SetTimezoneQuery("Europe");
  EXPECT_EQ(provider_.queries, std::vector<std::string>{"Europe"});
  EXPECT_TRUE(showsList());
  ASSERT_EQ(screen_->ListBox()->Length(), 3);
  EXPECT_EQ(screen_->selectedTimezone(), 0);
  EXPECT_EQ(screen_->ListBox()->Selected(), 0);
  const auto first = rowFor(0);
  EXPECT_EQ(first->Name->Text(), "Europe/Berlin");
  EXPECT_EQ(first->Timezone->Text(), "CET");
  // One hour is written with its sign and two-digit hours and minutes.
  EXPECT_EQ(first->Offset->Text(), "+01:00");
  EXPECT_TRUE(first->Name->style.Bold);
  EXPECT_TRUE(first->Offset->style.Bold);
  EXPECT_FALSE(rowFor(1)->Name->style.Bold);
  EXPECT_FALSE(rowFor(2)->Timezone->style.Bold);
  snapshot(*screen_, "timezone-list");

  const struct {
    const char* key;
    int selected;
  } steps[] = {{"Up", 2}, {"Down", 0}, {"Down", 1}, {"Down", 2}, {"Down", 0}, {"Up", 2}, {"Up", 1}};
  for (const auto& s : steps) {
    press({s.key});
    EXPECT_EQ(screen_->selectedTimezone(), s.selected) << s.key;
    EXPECT_EQ(screen_->ListBox()->Selected(), s.selected) << s.key;
    for (int i = 0; i < 3; ++i) {
      // After each step, only the selected row is bold.
      EXPECT_EQ(rowFor(i)->Name->style.Bold, i == s.selected) << s.key << " " << i;
    }
  }
  // KP_Enter acts as Ok. The last Up left index 1, so Europe/Lisbon is submitted.
  press({"KP_Enter"});
  EXPECT_EQ(submitted_, std::vector<std::string>{"Europe/Lisbon"});
  EXPECT_EQ(lefts_, 0);
  EXPECT_EQ(provider_.queries.size(), 1u);  // listed once per search, not per key
}

TEST_F(TimezoneSelectTest, OffsetsAsSignedClockTimesInEveryNumberFormat) {
  const struct {
    helpers::Duration offset;
    const char* text;
  } cases[] = {
      {5h + 30min, "+05:30"}, {-3h, "-03:00"},           {0h, "+00:00"},
      {5h + 45min, "+05:45"}, {-(9h + 30min), "-09:30"}, {14h, "+14:00"},
  };
  std::vector<Timezone> list;
  for (const auto& c : cases) {
    list.push_back(zone("Z", "Z", c.offset));
  }
  // Six zones under one search text, in the order of cases, so row i carries case i.
  provider_.zones["Z"] = list;
  const auto check = [&] {
    // Each check searches again, so every row is refilled under the number format in force at that
    // moment.
    screen_->SetTimezoneQuery("Z");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(rowFor(static_cast<int>(i))->Offset->Text(), cases[i].text);
    }
  };
  // An offset is a clock time, not a number: no number format of the user's touches it.
  check();  // the program's default format
  for (const char* format : {"1234.56", "1,234.56", "1234,56", "1.234,56"}) {
    SCOPED_TRACE(format);
    // Only the number format changes between checks; the expected offset texts stay the same.
    config_.settings[keys::kNumberFormat] = format;
    check();
  }
}

TEST_F(TimezoneSelectTest, NoMatchShowsTheMessageAndOkLeavesWithAnEmptyName) {
  screen_->SetTimezoneQuery("Europe");
  // Leaves the selection at 1; the empty search that follows does not reset it.
  press({"Down"});
  screen_->SetTimezoneQuery("Atlantis");
  EXPECT_TRUE(shows(screen_->empty()));
  EXPECT_EQ(screen_->missingQueryLabel()->Text(), "No timezones found for Atlantis");
  EXPECT_EQ(screen_->ListBox()->Length(), 0);
  snapshot(*screen_, "timezone-none");

  // Up and Down find no zone to select; Ok warns and leaves without a zone, every time.
  for (const char* key : {"KP_Enter", "Up", "KP_Enter", "Down", "KP_Enter", "Down", "KP_Enter"}) {
    // The first Ok finds index 1 in an empty list and warns. Up and Down each set index 0, since n
    // is 0. Each of the four Oks hands over an empty name.
    press({key});
  }
  EXPECT_EQ(submitted_, (std::vector<std::string>{"", "", "", ""}));
  EXPECT_TRUE(
      sink_.Contains("error getting timezone option on tz screen: selected index is not correct"));
  EXPECT_TRUE(sink_.Contains("level=warning"));

  // Left searches again; a search with matches shows the list from its first zone.
  press({"Left"});
  // Left only calls its callback; the test runs the next search itself.
  EXPECT_EQ(lefts_, 1);
  screen_->SetTimezoneQuery("Europe");
  EXPECT_TRUE(showsList());
  // A search with matches resets the selection to the first zone.
  EXPECT_EQ(screen_->selectedTimezone(), 0);
  press({"KP_Enter"});
  EXPECT_EQ(submitted_.back(), "Europe/Berlin");
}

TEST_F(TimezoneSelectTest, LeftGoesBackWithoutChoosingAndOtherKeysDoNothing) {
  screen_->SetTimezoneQuery("Europe");
  press({"Down", "Left", "Right", "Pwr", ""});
  EXPECT_EQ(lefts_, 1);
  EXPECT_TRUE(submitted_.empty());
  EXPECT_EQ(screen_->selectedTimezone(), 1);
  EXPECT_FALSE(screen_->OnLongPress({"Up"}));  // long presses are not this screen's
}

TEST_F(TimezoneSelectTest, ANewSearchStartsAtTheTopOfTheList) {
  std::vector<Timezone> many;
  // Thirty zones, so wrapping to the last one must scroll the list.
  for (int i = 0; i < 30; ++i) {
    many.push_back(zone("Etc/Zone" + std::to_string(i), "Z", std::chrono::hours(i % 12)));
  }
  provider_.zones["Etc"] = many;
  screen_->SetTimezoneQuery("Etc");
  render(*screen_);
  press({"Up"});  // round to the last zone, scrolled into view
  // Up from 0 wraps to the last index, 29.
  EXPECT_EQ(screen_->selectedTimezone(), 29);
  EXPECT_GT(screen_->ListBox()->Offset(), 0);

  // The same search again still lists anew and resets selection and scroll offset.
  screen_->SetTimezoneQuery("Etc");
  EXPECT_EQ(screen_->selectedTimezone(), 0);
  EXPECT_EQ(screen_->ListBox()->Selected(), 0);
  EXPECT_EQ(screen_->ListBox()->Offset(), 0);
}

TEST_F(TimezoneSelectTest, ZoneTextsAreShownSafelyButSubmittedUnchanged) {
  // \x01 is a control byte and \xFF is not valid UTF-8.
  const std::string odd = "Bad/Na\x01me\xFF";
  provider_.zones["odd"] = {zone(odd, "X\nY", 2h)};
  screen_->SetTimezoneQuery("odd");
  const auto row = rowFor(0);
  // The control byte becomes a blank, and the invalid byte becomes the three bytes of U+FFFD.
  EXPECT_EQ(row->Name->Text(), "Bad/Na me\xEF\xBF\xBD");
  // The newline is a control character, so it becomes a blank too.
  EXPECT_EQ(row->Timezone->Text(), "X Y");
  press({"KP_Enter"});
  // The submitted name keeps the control byte and the invalid byte as they were.
  EXPECT_EQ(submitted_, std::vector<std::string>{odd});

  // The search text in the message too.
  screen_->SetTimezoneQuery("a\tb");
  // The tab becomes a blank before the text goes into the message.
  EXPECT_EQ(screen_->missingQueryLabel()->Text(), "No timezones found for a b");
}

TEST_F(TimezoneSelectTest, WithoutAProviderNothingMatches) {
  // Cleared before the screen is built, since the screen reads the provider only in its
  // constructor.
  services_.TimezoneProvider = nullptr;
  // Both callbacks are empty; the screen skips them instead of calling them.
  TimezoneSelect screen(deps(), nullptr, nullptr);
  screen.SetTimezoneQuery("Europe");
  EXPECT_EQ(screen.ListBox()->Length(), 0);
  EXPECT_EQ(screen.missingQueryLabel()->Text(), "No timezones found for Europe");
  EXPECT_TRUE(screen.OnPress({"KP_Enter"}));  // no callbacks: nothing to call
  // Left without a callback is still reported as handled.
  EXPECT_TRUE(screen.OnPress({"Left"}));
}

}  // namespace
}  // namespace screens
