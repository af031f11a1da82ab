// The time-zone screen (mode 28, "TimezoneSelect"): the zones whose names match a search
// text, one row each (name; abbreviation and offset from UTC), under the title "System:
// Time Zone", on a white background without bars. Up and Down pick a zone (wrapping round),
// Ok hands its name to the submit callback, Left calls the Left callback (the display goes
// back to the keyboard). When nothing matches, a message names the search text with the
// hints "Press Left to search again" and "Press Ok to exit"; Ok then hands over an empty
// name, which the display takes as leaving without a change.
//
// Zone names and abbreviations come from the time-zone tool and are shown as outside
// texts (ShownText); the submit callback gets the name unchanged. The zones are listed
// once per search (the listing runs the system's tool), never per frame.
//
// Built once by the display and never destroyed. UI thread only; nothing here takes a
// lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/domain/timezone/timezone.hpp"
#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace screens {

class TimezoneSelect final : public Screen {
 public:
  // The provider is the service record's TimezoneProvider (none: no zone ever matches).
  TimezoneSelect(const ScreenDeps& deps, std::function<void(const std::string&)> onSubmitTimezone,
                 std::function<void()> onLeftPress);

  // Lists the zones for the search text: the first one selected, or the no-result message
  // when there is none.
  void SetTimezoneQuery(const std::string& query);
  // Up, Down, Ok and Left as above; other keys do nothing. Always handled.
  bool OnPress(const KeyEvent& key) override;

  // The widgets and the state (for the display's tests and this screen's).
  const std::shared_ptr<toolkit::List>& ListBox() const { return listBox_; }
  const std::shared_ptr<flexlabel::FlexLabel>& title() const { return title_; }
  const std::shared_ptr<flexlabel::FlexLabel>& missingQueryLabel() const {
    return missingQueryLabel_;
  }
  const toolkit::ContainerPtr& empty() const { return empty_; }
  const toolkit::ContainerPtr& displayedContainer() const { return displayedContainer_; }
  const std::vector<domain::timezone::Timezone>& timezones() const { return timezones_; }
  int selectedTimezone() const { return selectedTimezone_; }

 private:
  toolkit::ContainerPtr buildContent();
  void updateItem(toolkit::ListItemID id, const toolkit::Object& object);
  void select(int index);
  void submit();

  timezoneProvider* timezoneProvider_ = nullptr;
  std::vector<domain::timezone::Timezone> timezones_;
  int selectedTimezone_ = 0;
  std::shared_ptr<flexlabel::FlexLabel> title_;
  std::shared_ptr<toolkit::List> listBox_;
  toolkit::ContainerPtr empty_;
  std::shared_ptr<flexlabel::FlexLabel> missingQueryLabel_;
  toolkit::ContainerPtr displayedContainer_;
  std::function<void(const std::string&)> onSubmitTimezone_;
  std::function<void()> onLeftPress_;
};

}  // namespace screens
