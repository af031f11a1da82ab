// The Settings screen (mode 7, "Settings"): the settings menu's current page as a
// scrolling list of rows under a title line, with the page's info bar below. The menu
// engine owns the pages, the selection and what every button does; through the display it
// hands this screen the page to show (UpdateMenuPageContent, SelectListItem), the edit
// actions (UpdateMenuScrn: 0 start, 1 cancel, 2 accept, 3 value changed), the buttons for
// the selected row (Navigate) and its questions about what is on screen (QueryMenuScrn:
// 0 is a row being edited, 1 the value shown in the selected row, 2 the value shown for a
// setting). While a row is edited the screen keeps the value dialled in so far; it stands
// for the stored setting in every value the screen shows or reports until the edit ends.
//
// MenuScreenBase holds the list, the rows and the edit state; SettingsMenuScreen adds the
// title line, the activity record of every page shown and the info bar's lines. The rows
// are the menu engine's own: a row's display flag that the engine changes shows the next
// time the list draws the row.
//
// Built once by the display and never destroyed. UI thread only; nothing here takes a
// lock.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/domain/buttons/buttons.hpp"
#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/widgets/infoBar/infoBar.hpp"
#include "internal/ui/display/screens/widgets/menuitem/menuitem.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace screens {

// A level setting in the fixed-width form the number spinner edits. The value is split
// into prefix, number and suffix (config::ParseMenuOptionString) and the number
// de-localised for the purpose. When it reads as a number it is written with 3 decimals
// (no decimals when the suffix holds "µ" or "ppb") and "0"s in front up to 8 characters (7
// without decimals); either way the number is localised again and the parts joined. With
// the number format 1234.56: "5 ppm" → "0005.000 ppm", "200 ppb" → "0000200 ppb".
std::string valForSpinner(configer& config, const std::string& value, const std::string& purpose);

class MenuScreenBase : public Screen {
 public:
  // --- ScreenUpdater: the menu engine's channel ---
  // A negative index clears the list's selection; any other selects that row (which
  // records it as the selected row and scrolls it into view).
  void SelectListItem(int index) override;
  // 0 starts an edit, 1 and 2 end it (dropping the value dialled in), 3 records the value
  // dialled in and its purpose (only while the selected row, shown by a row widget, is
  // edited). True when the edit state changed.
  bool UpdateMenuScrn(tpmenu::MenuAction action, const MenuEditArgs& args) override;
  // 0: whether the selected row is being edited (arg.Purpose, when given, receives its
  // purpose, empty when nothing is edited). 1: the text of the selected row's widget
  // (spinner or selector); empty without a widget and nothing without a selected row.
  // 2: the shown value of arg.Setting and whether it comes from the edit.
  MenuQueryAnswer QueryMenuScrn(tpmenu::MenuQuery query, const MenuQueryArg& arg) override;

  // The shown value of a setting: the value dialled in while the selected row edits that
  // setting, else the configuration's value; true when it is the value dialled in.
  std::pair<std::string, bool> getUserValueStr(const std::string& purpose);

  // Fills a row widget from a row of the page (the list's row update).
  void updateHVMenuItem(int index, const toolkit::Object& widget, const tpmenu::PageItemCfg& row,
                        bool hasChild);

  // For the tests and the display.
  const std::shared_ptr<toolkit::List>& listBox() const { return ListBox; }
  const std::shared_ptr<infobar::InfoBar>& infoBar() const { return menuInfoBar; }
  int selectedRow() const { return selPageItem; }
  bool editing() const { return SelBeingEdited; }
  const std::string& editValue() const { return overrideEditValue; }
  // The row widget last given row index, or null.
  std::shared_ptr<menuitem::MenuListItem> rowWidget(int index) const;

 protected:
  MenuScreenBase() = default;

  // The list and the info bar (call from the content builder).
  void buildList();
  // Tells the engine the page is entered (its first row's page name); an empty page is
  // logged instead.
  void pageChanging();
  // The text on a row widget: the spinner's value for a spinner row, else the selection.
  static std::string widgetText(const menuitem::MenuListItem& widget);
  // The rows of the page; none before the first page.
  const std::vector<tpmenu::PageItemCfg>& rows() const;
  // The selected row of the page, or null.
  const tpmenu::PageItemCfg* selectedCfg() const;
  // The icon of a row as a toolkit resource (made once per picture of the page).
  toolkit::ResourcePtr iconFor(const std::shared_ptr<const tpmenu::Resource>& icon);
  // Keeps the icons of the page's rows and drops the rest.
  void keepIconsOfRows();

  std::shared_ptr<infobar::InfoBar> menuInfoBar;
  std::shared_ptr<const tpmenu::PageContentCfg> MenuItemsCfg;  // shared with the menu engine
  std::map<int, std::shared_ptr<menuitem::MenuListItem>> menuItemsList;
  int selPageItem = 0;
  bool SelBeingEdited = false;
  std::string overrideEditValue;
  std::string overridePurpose;
  std::shared_ptr<toolkit::List> ListBox;

 private:
  // The toolkit resource made for each row icon of the page (keyed by the icon itself).
  std::map<std::shared_ptr<const tpmenu::Resource>, toolkit::ResourcePtr> icons_;
};

class SettingsMenuScreen final : public MenuScreenBase {
 public:
  explicit SettingsMenuScreen(const ScreenDeps& deps);

  // Shows a page: clears the selection, announces the page to the engine, selects the row
  // (an index outside the page selects nothing), sets the title ("Settings: <page>", or
  // "Settings" for the top page) and records the page in the activity log
  // ("Settings:<page>"). Always no error.
  helpers::Error UpdateMenuPageContent(std::shared_ptr<const tpmenu::PageContentCfg> content,
                                       int selected) override;
  // Active: the frame's refresh and the page announced again. Left: an edit in progress is
  // dropped (the setting keeps its stored value). Always no error.
  helpers::Error OnScreenChange(bool active) override;
  // The page's name ("Main" for the top page).
  std::string ScreenNameExtn() override { return curPageName; }
  // {"Menu": {"Title", "Selection", "Items"}}: the title line, the rows' texts and the
  // values on their widgets.
  std::string ScreenAsObject() override;

  // The info bar of the page on screen: lines (background only false) or the colour alone
  // (true). The colour is a theme colour number; 0 or less is none. A request for another
  // page than the one on screen is dropped.
  void SetMenuInfoBarLabel(const std::string& pageName, const std::vector<std::string>& lines,
                           const std::vector<float>& sizes, int colour, bool bkgOnly) override;

  // Hands a button to the selected row as its key name; false when the row has no widget
  // or the button no key name, else the row's answer.
  bool Navigate(buttons::ID id);

  const std::shared_ptr<toolkit::Label>& title() const { return titleLabel; }

 private:
  toolkit::ContainerPtr buildContent();

  std::string curPageName = "Main";
  std::shared_ptr<toolkit::Label> titleLabel;
};

}  // namespace screens
