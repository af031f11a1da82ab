/*
 * Implements a zone picker built from a title, a list, and a stack that shows either the list or
 * the no-result panel. The list pulls its length and row contents from timezones_ through
 * callbacks whenever it draws. SetTimezoneQuery therefore replaces timezones_ first and then
 * resets selection and scroll. Key presses move selectedTimezone_ with wrap-round and mirror it
 * into the list selection. Ok hands the chosen name to the submit callback, or an empty name when
 * the index does not fit the list.
 */
#include "internal/ui/display/screens/timezoneSelect.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/display/screens/widgets/timezoneOption/timezoneOption.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace screens {

namespace {

// The number of zones as a list index (a list longer than an int can count is cut).
int countOf(const std::vector<domain::timezone::Timezone>& zones) {
  // Clamped so the cast cannot turn a huge size into a negative count; an empty list gives 0.
  return static_cast<int>(std::min<std::size_t>(zones.size(), std::numeric_limits<int>::max()));
}

constexpr const char* kTitle = "System: Time Zone";
constexpr const char* kNoneFound = "No timezones found";

const helpers::Error& errBadIndex() {
  // Built once on first use and reused by every warning.
  static const helpers::Error err = helpers::Error::New("selected index is not correct");
  return err;
}

std::shared_ptr<flexlabel::FlexLabel> centred(std::string text, toolkit::TextStyle style = {}) {
  // Every label on the screen is made here: centred, in the given style, plain by default.
  return flexlabel::NewFlexLabel(
      std::move(text),
      {flexlabel::WithStyle(style), flexlabel::WithAligment(toolkit::TextAlign::Center),
       flexlabel::WithFillMode(flexlabel::FillMode::FillSpace)});
}

}  // namespace

TimezoneSelect::TimezoneSelect(const ScreenDeps& deps,
                               std::function<void(const std::string&)> onSubmitTimezone,
                               std::function<void()> onLeftPress)
    : timezoneProvider_(deps.services.TimezoneProvider),
      onSubmitTimezone_(std::move(onSubmitTimezone)),
      onLeftPress_(std::move(onLeftPress)) {
  // The list callbacks made in buildContent capture this, so they always read the screen's current
  // timezones_ and selectedTimezone_.
  build(deps, FrameFor(tpdisplay::ScreenMode::TimezoneSelect), [this] { return buildContent(); });
}

toolkit::ContainerPtr TimezoneSelect::buildContent() {
  title_ = centred(kTitle, {.Bold = true});
  // The row factory makes blank rows; updateItem fills them. A new search is therefore seen on the
  // list's next draw without rebuilding rows.
  listBox_ = toolkit::NewList(
      [this] { return countOf(timezones_); }, [] { return timezoneOption::New("", "", ""); },
      [this](toolkit::ListItemID id, const toolkit::Object& object) { updateItem(id, object); });
  missingQueryLabel_ = centred(kNoneFound);
  empty_ = toolkit::NewCenter({toolkit::NewVBox(
      {missingQueryLabel_, centred("Press Left to search again"), centred("Press Ok to exit")})});
  // Holds exactly one object at a time: SetTimezoneQuery swaps in listBox_ or empty_.
  displayedContainer_ = toolkit::NewStack({listBox_});
  return toolkit::NewBorder(title_, nullptr, nullptr, nullptr, {displayedContainer_});
}

void TimezoneSelect::updateItem(toolkit::ListItemID id, const toolkit::Object& object) {
  const auto row = std::dynamic_pointer_cast<timezoneOption::TimezoneOption>(object);
  // Skips objects that are not zone rows and ids outside the current list, so the index below is
  // always in range.
  if (!row || id < 0 || static_cast<std::size_t>(id) >= timezones_.size()) {
    return;
  }
  const domain::timezone::Timezone& tz = timezones_[static_cast<std::size_t>(id)];
  // Set on every update, so a row that is no longer selected goes back to plain.
  row->SetBold(id == selectedTimezone_);
  row->Name->SetText(ShownText(tz.Name));
  row->Timezone->SetText(ShownText(tz.Zone));
  // A clock time such as +05:30, not a number: the user's number format does not apply.
  row->Offset->SetText(domain::timezone::FormatOffset(tz.Offset, "15:04"));
}

void TimezoneSelect::SetTimezoneQuery(const std::string& query) {
  // Without a provider every search gives an empty list and so the no-result panel.
  timezones_ = timezoneProvider_ != nullptr ? timezoneProvider_->FilteredTimeZoneList(query)
                                            : std::vector<domain::timezone::Timezone>{};
  // Scroll and selection are cleared before the first zone is selected, so a new search starts at
  // the top even after the last one was scrolled down.
  listBox_->UnselectAll();
  listBox_->ScrollToTop();
  if (!timezones_.empty()) {
    selectedTimezone_ = 0;
    listBox_->Select(0);
    displayedContainer_->SetObjects({listBox_});
  } else {
    // selectedTimezone_ is left as it was here; with an empty list any value is out of range, so
    // Ok then hands over an empty name.
    missingQueryLabel_->SetText(std::string(kNoneFound) + " for " + ShownText(query));
    displayedContainer_->SetObjects({empty_});
  }
  // Refreshes only when the built container exists.
  if (Container()) {
    Container()->Refresh();
  }
}

void TimezoneSelect::select(int index) {
  const int n = countOf(timezones_);
  // With 3 zones, index 3 wraps to 0 and -1 to 2. With no zones n is 0, so 0 or more becomes 0 and
  // a negative index becomes -1.
  if (index > n - 1) {
    index = 0;
  } else if (index < 0) {
    index = n - 1;
  }
  selectedTimezone_ = index;
  listBox_->Select(index);
}

void TimezoneSelect::submit() {
  const auto callback = onSubmitTimezone_;
  // This also covers the empty list: a warning is logged and the callback still runs with an empty
  // name.
  if (selectedTimezone_ < 0 || static_cast<std::size_t>(selectedTimezone_) >= timezones_.size()) {
    logger().Warning("error getting timezone option on tz screen:", errBadIndex());
    if (callback) callback("");
    return;
  }
  // The raw name, not its ShownText form, so the display gets the zone exactly as the provider
  // listed it.
  const std::string name = timezones_[static_cast<std::size_t>(selectedTimezone_)].Name;
  if (callback) callback(name);
}

bool TimezoneSelect::OnPress(const KeyEvent& key) {
  if (key.Name == kKeyUp) {
    select(selectedTimezone_ - 1);
  } else if (key.Name == kKeyDown) {
    select(selectedTimezone_ + 1);
  } else if (key.Name == kKeyOk) {
    submit();
  } else if (key.Name == kKeyLeft) {
    // A missing Left callback is skipped; the key still counts as handled.
    if (const auto left = onLeftPress_) {
      left();
    }
  }
  return true;
}

}  // namespace screens
