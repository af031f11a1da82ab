// The navigation buttons (Up, Down, Left, Right, Ok), the work done when the settings
// screen shows a page, the STP info bar and the channel option lists.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

#include "internal/aqi/aqi.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/stpScale/stpScale.hpp"
#include "internal/ui/menu/menu.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace menu {

namespace keys = tpconfig::keys;

namespace {

using buttons::ID;
using tpmenu::MenuDispFlag;

}  // namespace

// Handles one navigation press. Up and Down reselect on screen only when Scroll reports that the
// selection moved. Right, Left and Ok may change the page, and any page change is redrawn once, at
// the end, through UpdateMenuContent. Other IDs do nothing.
void Menu::HandleMenuBtnAction(buttons::ID id) {
  bool pageChanged = false;
  switch (id) {
    case ID::Up:
    case ID::Down:
      // Up scrolls by -1 and Down by +1. With no current page, an empty page name is passed on.
      if (Scroll(id == ID::Up ? -1 : 1)) {
        PageList* p = currentPage();
        display_->SelectItemOnCurrentScreen(p != nullptr ? p->Name : std::string(),
                                            MenuPageSelItem(false));
      }
      break;
    case ID::Right:
      pageChanged = processMenuRightKey();
      break;
    case ID::Left:
      pageChanged = processMenuLeftKey();
      break;
    case ID::Ok: {
      const enterResult r = processMenuEnterKey();
      pageChanged = r.pageChanged;
      // logText is empty only when no row was selected, because processMenuEnterKey then returns a
      // default result; the log shows "(none)" instead.
      const std::string shown = r.logText.empty() ? std::string("(none)") : r.logText;
      // A disabled row comes back unhandled but with its log text set, so only it logs the
      // "ignored" form.
      if (!r.handled && !r.logText.empty()) {
        logger_.Info("Menu ENTER on item:", shown, "(ignored as disabled)");
      } else {
        logger_.Info("Menu ENTER on item:", shown);
      }
      // The purpose runs only for an enabled row that did not open a child page, and only if the
      // row has a purpose.
      if (r.handled && !r.pageChanged && !r.purpose.empty()) {
        handleMenuPurpose(r.purpose);
      }
      break;
    }
    default:
      break;
  }
  if (pageChanged) {
    display_->UpdateMenuContent();
  }
}

// Right opens the selected row's child page and reports whether findMenuPage found it. A row
// without a child, or any row during an edit, passes Right to the display instead, and the page
// never changes.
bool Menu::processMenuRightKey() {
  const tpmenu::PageItemCfg* row = selectedRow();
  if (row == nullptr) {
    return false;
  }
  if (row->ChildPage.empty() || isEditing()) {
    display_->Navigate(ID::Right);
    return false;
  }
  return findMenuPage(row->ChildPage);
}

// During an edit, Left goes to the display first, and the edit is cancelled only when the display
// does not take the key. Otherwise Left moves to the parent page, where a parentPage of -1 marks a
// page with no parent. The selection is then moved to an enabled row.
bool Menu::processMenuLeftKey() {
  if (isEditing()) {
    if (!display_->Navigate(ID::Left)) {
      settingsEditAction(tpmenu::MenuAction::CancelEdit);
    }
    return false;
  }
  PageList* p = currentPage();
  if (p == nullptr || p->parentPage == -1) {
    return false;
  }
  mainMenu_.curPage = p->parentPage;
  scrollToNextEnabledItem();
  return true;
}

// With no selected row, the result is a default one: unhandled, with no log text. A disabled row
// is only logged. A row with a child page opens it, and if findMenuPage fails the log text is cut
// back to the page name. A value row that is not a state row starts an edit, or accepts the
// running one. Every enabled row without a child returns its purpose.
Menu::enterResult Menu::processMenuEnterKey() {
  const tpmenu::PageItemCfg* selected = selectedRow();
  if (selected == nullptr) {
    return {};
  }
  // A copy: opening a page or editing may rebuild the pages.
  const tpmenu::PageItemCfg row = *selected;
  const std::string pageName = currentPage()->Name;
  enterResult r{
      .pageChanged = false, .purpose = {}, .logText = pageName + ":" + row.Text, .handled = false};
  if (row.DispFlag == MenuDispFlag::Disabled) {
    return r;
  }
  r.handled = true;
  if (!row.ChildPage.empty()) {
    if (findMenuPage(row.ChildPage)) {
      r.pageChanged = true;
    } else {
      r.logText = pageName;
    }
    return r;
  }
  // State rows carry a value but are never edited; Ok only runs their purpose.
  if (row.HasValue && !row.IsState) {
    settingsEditAction(isEditing() ? tpmenu::MenuAction::AcceptEdit
                                   : tpmenu::MenuAction::StartEdit);
  }
  r.purpose = row.Purpose;
  return r;
}

// recursing_ is set around the rebuild and redraw below, so a call that arrives meanwhile returns
// at once instead of rebuilding again.
void Menu::MenuPageEnterCallBack(const std::string& shownPage) {
  if (recursing_) {
    return;
  }
  // A copy: the name usually lives in the page's rows, which a rebuild below refills.
  const std::string pageName = shownPage;
  PageList* p = currentPage();
  const bool dynamic =
      p != nullptr &&
      std::any_of(p->pgContentCfg->PageItems.begin(), p->pgContentCfg->PageItems.end(),
                  [](const tpmenu::PageItemCfg& row) { return row.Builder != nullptr; });
  // Entering the page already entered does nothing, unless some row has a Builder. Such pages are
  // rebuilt and redrawn on every entry.
  if (pageName == pageEntered_ && !dynamic) {
    return;
  }
  pageEntered_ = pageName;
  if (dynamic) {
    recursing_ = true;
    buildMenuPreserveCurrent();
    display_->UpdateMenuContent();
    recursing_ = false;
  }
  // The info bar is cleared on every entry. The page-specific setup below may then draw a second
  // bar; Units, for example, ends with two bars recorded.
  display_->UpdateMenuInfobar(pageName, {}, {}, 0, false);

  if (pageName == "Units") {
    updateSTPInfobar(pageName);
  } else if (pageName == "Alarms") {
    setUpChannelOptions(keys::kAlarmChannel);
  } else if (pageName == "Calibrate") {
    updateCalibrateOptions();
  } else if (pageName == "Analog Output") {
    setUpChannelOptions(keys::kAnalogChannel);
    display_->OnAnalogOutChange();
  } else if (pageName == "Span Calibration") {
    display_->UpdateMenuInfobar(pageName, {"-"}, {}, 0, false);
  } else if (pageName == "Wi-Fi Networks") {
    startNetworkScan();
  }

  // Information rows count as usable rows here.
  p = currentPage();
  // If every row is Disabled, -1 is passed so that no row is selected; information rows keep the
  // page selectable.
  const bool anyUsable =
      p != nullptr &&
      std::any_of(
          p->pgContentCfg->PageItems.begin(), p->pgContentCfg->PageItems.end(),
          [](const tpmenu::PageItemCfg& row) { return row.DispFlag != MenuDispFlag::Disabled; });
  const int adjusted = MenuPageSelItem(true);
  display_->SelectItemOnCurrentScreen(pageName, anyUsable ? adjusted : -1);
}

// The STP standard is read from what the screen shows, not from the stored setting. Its index
// picks both the scale factor and the conditions line, so kConditions must follow the index order
// of stpScale. The tests show "US EPA" as 0, "EC, UK" as 1, "IUPAC" as 2, and an unknown standard
// as 0.
void Menu::updateSTPInfobar(const std::string& pageName) {
  static constexpr const char* kConditions[] = {
      "STP = 25°C 101.325kPa (1 atm)",
      "STP = 20°C 101.325kPa (1 atm)",
      "STP = 0°C 100.000kPa (1 bar)",
  };
  const std::string shown =
      display_->OnQueryScreen(tpmenu::MenuQuery::OnScreenSetting, {.Setting = keys::kUnitsSTP})
          .Setting.Value;
  const int index = stpScale::StandardIndex(shown);
  const stpScale::Scale scale = stpScale::Factor(index, 1.0F);
  // The number of decimals is Shift + 3, never below 0. A Shift of 1 gives 4 decimals, as in
  // "0.0409"; a Shift of -5 gives 0.
  const int decimals = std::max(0, scale.Shift + 3);
  const std::string factor =
      config_.LocaliseNum(fmt::format("{:.{}f}", static_cast<double>(scale.Factor), decimals));
  const float size = 0.9F * toolkit::TextSize();
  display_->UpdateMenuInfobar(
      pageName,
      {"1ppm = " + factor + " mg/m³ (/molecWght)", kConditions[static_cast<std::size_t>(index)]},
      {size, size}, 0, false);
}

// The key's option list is replaced with the current options. The stored value is kept if it is
// one of them. Otherwise it is set to the first option, or to empty when there are no options. An
// empty list with an empty value is left alone. A failure to store the value is only logged.
void Menu::setUpChannelOptions(const std::string& key) {
  const std::vector<std::string> options = ItemOptions(key);
  tpmenu::SettingOptInfo info{.DynamicOption = false, .IsFloat = false, .Options = {}};
  for (const std::string& o : options) {
    info.Options.push_back(tpmenu::SettingOptParams{.Text = o, .Hidden = false});
  }
  config_.SetUserConfigOptions(key, std::move(info));

  const std::string current = config_.UserConfigStr(key);
  if (options.empty() ? current.empty()
                      : std::find(options.begin(), options.end(), current) != options.end()) {
    return;
  }
  const std::string wanted = options.empty() ? std::string() : options.front();
  if (helpers::Error err = config_.SetUserConfigStr(key, wanted)) {
    logger_.Error("setting the channel option:", key, err);
  }
}

// Only the alarm and analog channel keys have options; any other key gets an empty list. The
// analog list starts with "None", then both lists take each channel's display name in sensor
// order. The alarm list adds "AQI" only when AQI is "On" and the jurisdiction's pollutant channel
// is found in the sensor data.
std::vector<std::string> Menu::ItemOptions(const std::string& key) {
  const bool alarm = key == keys::kAlarmChannel;
  if (!alarm && key != keys::kAnalogChannel) {
    return {};
  }
  const tpsensor::SensorReadData data = display_->SensorData();
  std::vector<std::string> options;
  if (!alarm) {
    options.emplace_back("None");
  }
  for (const tpsensor::Channel& ch : data.Data) {
    options.push_back(ch.DisplayName);
  }
  if (alarm && config_.UserConfigStr(keys::kAQIOn) == "On") {
    const std::string_view pollutant =
        aqi::Channel(aqi::ToJurisdiction(config_.AQISettings().Jurisdiction));
    if (data.ChannelData(pollutant).second) {
      options.emplace_back("AQI");
    }
  }
  return options;
}

}  // namespace menu
