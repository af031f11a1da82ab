/*
 * Shows a settings menu page as a list of rows and keeps the edit state that the menu engine
 * drives. A page arrives through UpdateMenuPageContent, which stores the shared page config, trims
 * the icon cache to that page's rows, announces the page and selects the requested row. For each
 * row the list draws, the list calls back into updateHVMenuItem, which fills the reused row widget
 * and records it by index in menuItemsList. UpdateMenuScrn switches SelBeingEdited and keeps the
 * value dialled in with its purpose; getUserValueStr puts that value in place of the stored
 * setting, so redrawn rows and QueryMenuScrn answers show it until the edit ends. Navigate and the
 * value queries reach the selected row only through the recorded widgets, so a row the list has
 * not drawn yet answers nothing.
 */
#include "internal/ui/display/screens/settingsMenu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "internal/config/localise.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "vorrel/helpers/numbers.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

// The settings edited one digit at a time in the fixed-width spinner form.
bool isLevelSetting(std::string_view purpose) {
  // The match is exact against four keys. Any other spinner row, such as a span, keeps its stored
  // text even while it is edited.
  return purpose == keys::kAlarmWarningLev || purpose == keys::kAlarmTrigLev ||
         purpose == keys::kAnalog0VLevel || purpose == keys::kAnalog5VLevel;
}

// The mode's display name ("Settings"). It is used both for the title line and as the prefix of
// the activity record.
std::string modeName() {
  return std::string(tpdisplay::String(tpdisplay::ScreenMode::Settings));
}

}  // namespace

std::string valForSpinner(configer& config, const std::string& value, const std::string& purpose) {
  // "Level 5" splits into prefix "Level " and number "5", which is why it comes back as "Level
  // 0005.000".
  const config::MenuOptionParts parts = config::ParseMenuOptionString(value);
  // De-localising turns the user's format back into a plain number. Under format "1234,56", "5,5"
  // becomes 5.5 and is later written "0005,500".
  const std::string n = config.DeLocalise(purpose, parts.number);
  const auto f = helpers::ParseFloat(n, 64);
  // Text that does not parse, such as "None", "" or "1.2.3", takes this early return and is only
  // localised again.
  if (!f) {
    return parts.prefix + config.LocaliseNum(n) + parts.suffix;
  }
  // Suffixes with "µ" or "ppb" count in whole units, so they get no decimals.
  const bool whole =
      parts.suffix.find("µ") != std::string::npos || parts.suffix.find("ppb") != std::string::npos;
  // The precision is a format argument, so rounding happens here: 0.0005 becomes "0.001" and then
  // pads to "0000.001".
  std::string s = fmt::format("{:.{}f}", *f, whole ? 0 : 3);
  // 8 characters is four digits, the point and three decimals ("0005.000"); 7 is seven whole
  // digits ("0000200"). A longer result such as "12345.500" gets no zeros.
  const std::size_t width = whole ? 7 : 8;
  if (s.size() < width) {
    s.insert(0, width - s.size(), '0');
  }
  // Localising after padding adds the user's separators to the padded digits. Under "1,234.56",
  // "0005.000" becomes "0,005.000" and "0000200" becomes "0,000,200".
  return parts.prefix + config.LocaliseNum(s) + parts.suffix;
}

// --- MenuScreenBase -------------------------------------------------------------------

void MenuScreenBase::buildList() {
  menuInfoBar = infobar::New(clock());
  // Three callbacks for the list: the row count, a new empty row widget, and the fill of a widget
  // for a row id.
  ListBox = toolkit::NewList(
      [this] {
        // The list counts in int, so the row count is clamped to int's maximum.
        return static_cast<int>(
            std::min<std::size_t>(rows().size(), std::numeric_limits<int>::max()));
      },
      [] { return menuitem::NewMenuListItem(); },
      [this](toolkit::ListItemID id, const toolkit::Object& widget) {
        // An id outside the current page's rows is ignored, so the rows vector is never indexed
        // past its end.
        if (id < 0 || static_cast<std::size_t>(id) >= rows().size()) {
          return;
        }
        const tpmenu::PageItemCfg& row = rows()[static_cast<std::size_t>(id)];
        updateHVMenuItem(id, widget, row, !row.ChildPage.empty());
      });
  // This callback is the only place selPageItem is set. Clearing the list's selection, or
  // selecting an index outside the page, leaves the last selected row recorded.
  ListBox->OnSelected = [this](toolkit::ListItemID id) { selPageItem = id; };
}

void MenuScreenBase::updateHVMenuItem(int index, const toolkit::Object& widget,
                                      const tpmenu::PageItemCfg& row, bool hasChild) {
  // Drawing row 0 clears the map, so widgets recorded for a longer earlier page do not linger.
  // Other rows only overwrite their own entry.
  if (index == 0) {
    menuItemsList.clear();
  }
  // A widget of any other type is neither filled nor recorded, so no value query or button can
  // reach it.
  const auto item = std::dynamic_pointer_cast<menuitem::MenuListItem>(widget);
  if (!item) {
    return;
  }
  menuItemsList[index] = item;
  item->SetName(ShownText(row.Text));

  const bool selected = index == selPageItem;
  // Editing applies only to the selected row. Every other row is Normal, even while an edit is in
  // progress.
  item->SetState(!selected        ? menuitem::State::Normal
                 : SelBeingEdited ? menuitem::State::Editing
                                  : menuitem::State::Selected);

  // The value comes through getUserValueStr, so the selected row being edited shows the value
  // dialled in rather than the stored one.
  std::string value = getUserValueStr(row.Purpose).first;
  if (!row.Spinner) {
    std::vector<std::string> options;
    if (config() != nullptr) {
      options = config()->UserConfigOptions(row.Purpose);
    }
    // A row linking to a child page stays plain even when the configuration offers options for its
    // purpose. The "Temperature" row is an example.
    if (options.empty() || hasChild) {
      item->SetType(menuitem::InputType::Plain);
      item->SetOptions({});
    } else {
      item->SetType(menuitem::InputType::Options);
      item->SetOptions(std::move(options));
    }
  } else {
    // Only the selected level being edited takes the padded form. "5 ppm" reads "0005.000 ppm"
    // after StartEdit and goes back to "5 ppm" once the edit ends.
    if (selected && SelBeingEdited && isLevelSetting(row.Purpose) && config() != nullptr) {
      value = valForSpinner(*config(), value, row.Purpose);
    }
    item->SetType(menuitem::InputType::Spinner);
  }
  item->SetValue(std::move(value));

  // Widgets are reused across rows and pages, so each branch resets both the enabled state and the
  // child marker. A disabled row hides its child marker even when it has a child page.
  if (row.DispFlag == tpmenu::MenuDispFlag::Disabled) {
    item->Disable();
    item->SetChild(false);
  } else {
    item->Enable();
    item->SetChild(hasChild);
  }
  // iconFor returns null for a row without an icon, which clears an icon left on the reused widget
  // by an earlier row.
  item->SetCustomResource(iconFor(row.Icon));
}

std::pair<std::string, bool> MenuScreenBase::getUserValueStr(const std::string& purpose) {
  // The dialled value is used only while editing, with a row selected, a non-empty value and a
  // matching purpose. Right after StartEdit the stored value is still returned.
  if (SelBeingEdited && selPageItem >= 0 && !overrideEditValue.empty() &&
      purpose == overridePurpose) {
    return {overrideEditValue, true};
  }
  // Without a configuration, the value is empty.
  return {config() != nullptr ? config()->UserConfigStr(purpose) : std::string(), false};
}

// The map key is the icon's shared pointer, so the cache works by object identity. The same
// Resource object reuses its toolkit resource, while an equal picture held in another object gets
// a new one.
toolkit::ResourcePtr MenuScreenBase::iconFor(const std::shared_ptr<const tpmenu::Resource>& icon) {
  if (!icon) {
    return nullptr;
  }
  auto it = icons_.find(icon);
  if (it == icons_.end()) {
    it = icons_.emplace(icon, toolkit::NewStaticResource(icon->Name, icon->Bytes)).first;
  }
  return it->second;
}

void MenuScreenBase::keepIconsOfRows() {
  // The map is rebuilt rather than erased from, keeping only icons already made for this page's
  // rows. Icons not made yet are created by iconFor when their row is drawn.
  decltype(icons_) kept;
  for (const tpmenu::PageItemCfg& row : rows()) {
    if (!row.Icon) continue;
    if (const auto it = icons_.find(row.Icon); it != icons_.end()) {
      kept.insert(*it);
    }
  }
  icons_ = std::move(kept);
}

std::shared_ptr<menuitem::MenuListItem> MenuScreenBase::rowWidget(int index) const {
  // find is used so that a lookup for an undrawn row adds no null entry to the map.
  const auto it = menuItemsList.find(index);
  return it == menuItemsList.end() ? nullptr : it->second;
}

std::string MenuScreenBase::widgetText(const menuitem::MenuListItem& widget) {
  // A spinner row reports the spinner's value, which can be the padded edit form. Any other row
  // reports the selector's selection.
  return widget.itemType == menuitem::InputType::Spinner ? widget.spinner->value
                                                         : widget.selector->selection;
}

const std::vector<tpmenu::PageItemCfg>& MenuScreenBase::rows() const {
  // A static empty vector lets callers always take a reference, even before the first page
  // arrives.
  static const std::vector<tpmenu::PageItemCfg> none;
  return MenuItemsCfg ? MenuItemsCfg->PageItems : none;
}

const tpmenu::PageItemCfg* MenuScreenBase::selectedCfg() const {
  // selPageItem survives page changes, so it can point past the end of a shorter page.
  if (selPageItem < 0 || static_cast<std::size_t>(selPageItem) >= rows().size()) {
    return nullptr;
  }
  return &rows()[static_cast<std::size_t>(selPageItem)];
}

void MenuScreenBase::pageChanging() {
  if (rows().empty()) {
    // An empty page is only logged; the engine is not told that a page was entered.
    logger().Error("unexpected menu with no items ??? ");
    return;
  }
  if (services().Menu != nullptr) {
    // The page name comes from the first row and may be empty for the top page.
    services().Menu->MenuPageEnterCallBack(rows().front().PageName);
  }
}

void MenuScreenBase::SelectListItem(int index) {
  if (index < 0) {
    // Clearing leaves selPageItem as it was, since only the list's OnSelected callback changes it.
    ListBox->UnselectAll();
  } else {
    ListBox->Select(index);
  }
}

bool MenuScreenBase::UpdateMenuScrn(tpmenu::MenuAction action, const MenuEditArgs& args) {
  switch (action) {
    case tpmenu::MenuAction::StartEdit:
      // A second StartEdit changes nothing and reports false.
      if (SelBeingEdited) {
        return false;
      }
      SelBeingEdited = true;
      return true;
    case tpmenu::MenuAction::CancelEdit:
    case tpmenu::MenuAction::AcceptEdit:
      if (!SelBeingEdited) {
        return false;
      }
      // Cancel and accept behave the same here: both end the edit and drop the dialled value.
      SelBeingEdited = false;
      overrideEditValue.clear();
      return true;
    case tpmenu::MenuAction::ValueChanged:
      // Before the selected row has been drawn there is no widget, so the change is refused and
      // nothing is kept.
      if (selPageItem < 0 || !rowWidget(selPageItem) || !SelBeingEdited) {
        return false;
      }
      overrideEditValue = args.Value;
      // The purpose is kept so that the dialled value replaces only that one setting.
      overridePurpose = args.Purpose;
      return true;
  }
  // An action value outside the listed ones falls through to this line and changes nothing.
  return false;
}

MenuQueryAnswer MenuScreenBase::QueryMenuScrn(tpmenu::MenuQuery query, const MenuQueryArg& arg) {
  MenuQueryAnswer answer;
  switch (query) {
    case tpmenu::MenuQuery::IsEditing: {
      // Editing needs a selected row as well as the edit flag.
      answer.IsEditing = selPageItem >= 0 && SelBeingEdited;
      if (arg.Purpose != nullptr) {
        const tpmenu::PageItemCfg* row = selectedCfg();
        *arg.Purpose = answer.IsEditing && row != nullptr ? row->Purpose : std::string();
      }
      break;
    }
    case tpmenu::MenuQuery::EditedValue:
      // The widget's text is read whether or not an edit is in progress.
      if (selPageItem >= 0) {
        if (const auto widget = rowWidget(selPageItem)) {
          answer.Text = widgetText(*widget);
        }
      }
      break;
    case tpmenu::MenuQuery::OnScreenSetting: {
      auto [value, fromEdit] = getUserValueStr(arg.Setting);
      answer.Setting = tpmenu::QryOnScreenSettingsResult{std::move(value), fromEdit};
      break;
    }
  }
  return answer;
}

// --- SettingsMenuScreen ---------------------------------------------------------------

SettingsMenuScreen::SettingsMenuScreen(const ScreenDeps& deps) {
  // build takes the screen's frame and the content builder. The widgets this screen uses exist
  // only after buildContent has run.
  build(deps, FrameFor(tpdisplay::ScreenMode::Settings), [this] { return buildContent(); });
}

toolkit::ContainerPtr SettingsMenuScreen::buildContent() {
  titleLabel = toolkit::NewLabelWithStyle(modeName(), toolkit::TextAlign::Center,
                                          toolkit::TextStyle{.Bold = true});
  // buildList creates menuInfoBar and ListBox, so it must run before they are placed in the
  // layout.
  buildList();
  // The title sits above, the info bar below, and the list fills the rest.
  return toolkit::NewBorder(titleLabel, menuInfoBar, nullptr, nullptr, {ListBox});
}

helpers::Error SettingsMenuScreen::UpdateMenuPageContent(
    std::shared_ptr<const tpmenu::PageContentCfg> content, int selected) {
  // Clearing first keeps the old page's selected index from carrying over into the new rows.
  ListBox->UnselectAll();
  MenuItemsCfg = std::move(content);
  // This runs after the new page is stored, so only icons of the new rows are kept.
  keepIconsOfRows();
  pageChanging();
  // An index outside the page, or -1, selects nothing and leaves selPageItem unchanged.
  ListBox->Select(selected);
  ListBox->Refresh();

  // The top page's rows carry an empty page name, which is why it is shown as "Main".
  const bool named = !rows().empty() && !rows().front().PageName.empty();
  curPageName = named ? rows().front().PageName : "Main";
  titleLabel->SetText(named ? modeName() + ": " + curPageName : modeName());

  if (services().Storage != nullptr) {
    // The activity log is a record only; a failure to write it changes nothing here.
    (void)services().Storage->LogUserActivity("", tphalStorage::DBActivityType::Scrn,
                                              modeName() + ":" + curPageName);
  }
  return {};
}

helpers::Error SettingsMenuScreen::OnScreenChange(bool active) {
  if (active) {
    frame().UpdateUserConfigItems("");
    pageChanging();
    return {};
  }
  // The edit is dropped through the IsEditing query, which also requires a selected row. Only the
  // edit flag and the dialled value are cleared.
  if (QueryMenuScrn(tpmenu::MenuQuery::IsEditing, {}).IsEditing) {
    SelBeingEdited = false;
    overrideEditValue.clear();
  }
  return {};
}

void SettingsMenuScreen::SetMenuInfoBarLabel(const std::string& pageName,
                                             const std::vector<std::string>& lines,
                                             const std::vector<float>& sizes, int colour,
                                             bool bkgOnly) {
  // Requests for any page other than the one on screen are dropped. This includes every request
  // made before the first page arrives.
  if (rows().empty() || rows().front().PageName != pageName) {
    return;
  }
  const std::optional<toolkit::Color> c =
      colour > 0 ? std::optional<toolkit::Color>(ThemeColour(colour)) : std::nullopt;
  if (bkgOnly) {
    // Background only: the lines already shown are kept.
    menuInfoBar->SetBkgColour(c);
    return;
  }
  std::vector<std::string> shown;
  shown.reserve(lines.size());
  for (const std::string& line : lines) {
    shown.push_back(ShownText(line));
  }
  menuInfoBar->SetLines(shown, sizes, c);
}

bool SettingsMenuScreen::Navigate(buttons::ID id) {
  const auto widget = rowWidget(selPageItem);
  const auto key = KeyNameFor(id);
  // A negative or undrawn selected row finds no widget. A button with no key name, such as power,
  // is not handed to the row.
  if (!widget || !key) {
    return false;
  }
  return widget->OnKeyEvent(*key);
}

std::string SettingsMenuScreen::ScreenAsObject() {
  screenparse::Menu menu;
  menu.Title = titleLabel->Text;
  for (std::size_t i = 0; i < rows().size(); ++i) {
    const tpmenu::PageItemCfg& row = rows()[i];
    // Rows without a value keep an empty value, which the description shows without a "Value".
    screenparse::MenuItem item{row.Text, ""};
    if (row.HasValue) {
      if (const auto widget = rowWidget(static_cast<int>(i))) {
        item.Value = widgetText(*widget);
      }
    }
    menu.Items.push_back(std::move(item));
  }
  // The selection is a copy of the item at the last selected index, as long as that index lies
  // inside this page.
  if (selPageItem >= 0 && static_cast<std::size_t>(selPageItem) < menu.Items.size()) {
    menu.Selection = menu.Items[static_cast<std::size_t>(selPageItem)];
  }
  screenparse::Screen s;
  s.Menu = std::move(menu);
  return ScreenObjectLine(s);
}

}  // namespace screens
