// The pages: building them from the menu table, rebuilding in place, the current page's
// content and selection, scrolling and opening a page by name.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menu.hpp"

namespace menu {

namespace keys = tpconfig::keys;

namespace {

using tpmenu::MenuDispFlag;

// Only Disabled counts: Hidden rows never reach a built page, so scrolling has nothing else to
// skip.
bool disabled(const tpmenu::PageItemCfg& row) {
  return row.DispFlag == MenuDispFlag::Disabled;
}

}  // namespace

// Rebuilds every page from a copy of the menu table: Hidden rows are skipped, pages appear in the
// order their first row names them, and each builder row becomes one row per item its builder
// returns. Children are then linked to parents, and pages that existed keep their rows objects.
// Selections and the current page are reset; buildMenuPreserveCurrent restores them.
void Menu::buildMenu() {
  std::vector<PageList> before = std::move(mainMenu_.pages);
  mainMenu_ = menuInfo{};
  // Run-time option lists are dropped here, so anything that set them must set them again after a
  // rebuild.
  config_.ClearMenuDynOptions();

  auto& pages = mainMenu_.pages;
  // A new page starts with no parent (-1) and its first row selected; the parent is filled in
  // below.
  const auto pageFor = [&pages](const std::string& name) -> PageList& {
    for (PageList& p : pages) {
      if (p.Name == name) {
        return p;
      }
    }
    pages.push_back(PageList{.Name = name,
                             .pgContentCfg = std::make_shared<tpmenu::PageContentCfg>(),
                             .parentPage = -1,
                             .selItem = 0});
    return pages.back();
  };

  // A copy: the builders may change the configuration's lists while the table is walked.
  const std::vector<tpmenu::PageItemCfg> table = config_.MenuSettings().SettingsMenu;
  for (const tpmenu::PageItemCfg& row : table) {
    if (row.DispFlag == MenuDispFlag::Hidden) {
      continue;
    }
    PageList& page = pageFor(row.PageName);
    if (!row.Builder) {
      page.pgContentCfg->PageItems.push_back(row);
      continue;
    }
    const tpmenu::SettingOptInfo options = config_.RawConfigOptions(row.Purpose);
    // Each generated row gets its own key, a default and the builder row's options; the tests see
    // a NO2 gas channel on the span page as dSpan-NO2.
    for (const tpmenu::BuilderItem& built : row.Builder->MenuItems()) {
      const std::string key = keys::Named(row.Purpose, built.BuildID);
      config_.AddMenuDefaultValue(key, built.DefValue);
      config_.SetUserConfigOptions(key, options);
      tpmenu::PageItemCfg copy = row;
      // Overwrites only the BuilderItem part of the copy, so the table's page, flag and child
      // stay; Purpose is set after it so the row answers to its own key.
      static_cast<tpmenu::BuilderItem&>(copy) = built;
      copy.Purpose = key;
      page.pgContentCfg->PageItems.push_back(std::move(copy));
    }
  }

  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (const tpmenu::PageItemCfg& row : pages[i].pgContentCfg->PageItems) {
      if (row.ChildPage.empty()) {
        continue;
      }
      bool found = false;
      // A child linked from rows on several pages ends with the index of the last page walked; an
      // unknown child only logs a warning and the row stays.
      for (PageList& child : pages) {
        if (child.Name == row.ChildPage) {
          child.parentPage = static_cast<int>(i);
          found = true;
          break;
        }
      }
      if (!found) {
        logger_.Warning("Menu Page item has Child '" + row.ChildPage +
                        "'. Child does not link to any defined page?");
      }
    }
  }

  if (pages.empty()) {
    logger_.Fatal("Application cannot run - there are no menu pgItems defined");
  }

  // A page that was there before keeps its rows object, refilled: a screen showing the page
  // draws the new rows.
  for (PageList& p : pages) {
    for (const PageList& old : before) {
      if (old.Name == p.Name) {
        *old.pgContentCfg = std::move(*p.pgContentCfg);
        p.pgContentCfg = old.pgContentCfg;
        break;
      }
    }
  }
}

// Selections are restored by page position, which holds while the table keeps its page order, and
// clamped to the new last row: 5 on a page now of 3 rows becomes 2, and on an empty page -1. The
// current page then moves off a disabled row.
void Menu::buildMenuPreserveCurrent() {
  const int current = mainMenu_.curPage;
  std::vector<int> selections;
  selections.reserve(mainMenu_.pages.size());
  for (const PageList& p : mainMenu_.pages) {
    selections.push_back(p.selItem);
  }
  buildMenu();
  mainMenu_.curPage = current;
  for (std::size_t i = 0; i < selections.size() && i < mainMenu_.pages.size(); ++i) {
    PageList& p = mainMenu_.pages[i];
    const int last = static_cast<int>(p.pgContentCfg->PageItems.size()) - 1;
    p.selItem = selections[i] > last ? last : selections[i];
  }
  MenuPageSelItem(true);
}

PageList* Menu::currentPage() {
  const int i = mainMenu_.curPage;
  if (i < 0 || static_cast<std::size_t>(i) >= mainMenu_.pages.size()) {
    return nullptr;
  }
  return &mainMenu_.pages[static_cast<std::size_t>(i)];
}

// nullptr when there is no current page, nothing is selected (-1) or the selection is past the
// end.
const tpmenu::PageItemCfg* Menu::selectedRow() {
  PageList* p = currentPage();
  if (p == nullptr || p->selItem < 0 ||
      static_cast<std::size_t>(p->selItem) >= p->pgContentCfg->PageItems.size()) {
    return nullptr;
  }
  return &p->pgContentCfg->PageItems[static_cast<std::size_t>(p->selItem)];
}

// Returns the page's shared rows object itself, so a later rebuild refills what the caller holds.
std::shared_ptr<const tpmenu::PageContentCfg> Menu::MenuPageContent() {
  if (mainMenu_.pages.empty()) {
    logger_.Error(
        "MenuPageContent() called when menu has no pages (config error?"
        "?):");
    return nullptr;
  }
  PageList* p = currentPage();
  return p != nullptr ? p->pgContentCfg : nullptr;
}

// Clamps a selection past the end to the last row (-1 on an empty page); with adjust, an empty
// selection on a non-empty page becomes 0 and a disabled row is left for the next enabled one.
int Menu::MenuPageSelItem(bool adjust) {
  PageList* p = currentPage();
  if (p == nullptr) {
    return -1;
  }
  const int last = static_cast<int>(p->pgContentCfg->PageItems.size()) - 1;
  if (p->selItem > last) {
    p->selItem = last;
  }
  if (adjust) {
    if (p->selItem == -1 && last >= 0) {
      p->selItem = 0;
    }
    scrollToNextEnabledItem();
  }
  return p->selItem;
}

std::string Menu::MenuPageSelPurpose() {
  MenuPageSelItem(false);
  const tpmenu::PageItemCfg* row = selectedRow();
  return row != nullptr ? row->Purpose : std::string();
}

bool Menu::isEditing(std::string* purpose) {
  return display_->OnQueryScreen(tpmenu::MenuQuery::IsEditing, {.Setting = {}, .Purpose = purpose})
      .IsEditing;
}

// While a value is edited the step changes the value, not the row: the screen steps it, the shown
// value is previewed, and false is returned.
bool Menu::Scroll(int step) {
  PageList* p = currentPage();
  if (p == nullptr) {
    return false;
  }
  // With nothing selected an upward step starts from row 0, so it wraps to the last row instead of
  // landing one above it.
  if (step < 0 && p->selItem == -1) {
    p->selItem = 0;
  }
  if (!isEditing()) {
    return scroll(step);
  }
  if (const tpmenu::PageItemCfg* row = selectedRow()) {
    const std::string purpose = row->Purpose;
    // The edited row counts up with Down and down with Up.
    display_->Navigate(step > 0 ? buttons::ID::Up : buttons::ID::Down);
    const std::string shown = display_->OnQueryScreen(tpmenu::MenuQuery::EditedValue, {}).Text;
    settingsEditAction(tpmenu::MenuAction::ValueChanged, {.Value = shown, .Purpose = purpose});
  }
  return false;
}

// Moves by step once, then one row at a time in the same direction past disabled rows, wrapping at
// both ends. With 4 rows, row 3 selected and step 1: i=4 wraps to 0; if row 0 is disabled, 1 is
// tried next.
bool Menu::scroll(int step) {
  PageList* p = currentPage();
  if (p == nullptr) {
    return false;
  }
  const auto& rows = p->pgContentCfg->PageItems;
  const int n = static_cast<int>(rows.size());
  if (n == 0) {
    return false;
  }
  const int s = p->selItem;
  const int d = step < 0 ? -1 : 1;
  int i = s + step;
  // Every row is looked at once at most: a page whose rows are all disabled has no other
  // row to go to, also when nothing is selected.
  for (int tries = 0; tries <= n; ++tries) {
    while (i < 0) {
      i += n;
    }
    i %= n;
    // Back at the starting row: no other enabled row exists.
    if (i == s) {
      return false;
    }
    if (disabled(rows[static_cast<std::size_t>(i)])) {
      i += d;
      continue;
    }
    p->selItem = i;
    return true;
  }
  return false;
}

// Returns {false, 0} while the selected row is usable, where 0 is not the selection; otherwise
// steps forward and returns whether it moved and the new selection, which callers pass to the
// screen.
std::pair<bool, int> Menu::scrollToNextEnabledItem() {
  const tpmenu::PageItemCfg* row = selectedRow();
  if (row != nullptr && !disabled(*row)) {
    return {false, 0};
  }
  const bool moved = Scroll(1);
  PageList* p = currentPage();
  return {moved, p != nullptr ? p->selItem : -1};
}

// The first page with the name becomes current; its stored selection is kept but moved off a
// disabled row.
bool Menu::findMenuPage(const std::string& name) {
  for (std::size_t i = 0; i < mainMenu_.pages.size(); ++i) {
    if (mainMenu_.pages[i].Name == name) {
      mainMenu_.curPage = static_cast<int>(i);
      scrollToNextEnabledItem();
      return true;
    }
  }
  logger_.Error("Page '" + name +
                "' not found in the menu?"
                "?  Check the menu configuration!");
  return false;
}

// Crossing into or out of Hidden rebuilds, because buildMenu leaves Hidden rows out; the table
// flag is written first so the rebuild sees it. On any change the built row found by purpose takes
// the flag and one redraw is asked for, also when no built row matches.
void Menu::SetMenuItemDispFlag(const std::string& purpose, tpmenu::MenuDispFlag flag) {
  tpmenu::PageItemCfg* row = config_.FindConfigMenuItemForPurpose(purpose);
  if (row == nullptr) {
    return;
  }
  const MenuDispFlag before = row->DispFlag;
  row->DispFlag = flag;
  if ((before == MenuDispFlag::Hidden) != (flag == MenuDispFlag::Hidden)) {
    buildMenuPreserveCurrent();
  }
  if (before == flag) {
    return;
  }
  for (PageList& p : mainMenu_.pages) {
    for (tpmenu::PageItemCfg& built : p.pgContentCfg->PageItems) {
      if (built.Purpose == purpose) {
        built.DispFlag = flag;
        display_->UpdateMenuContent();
        return;
      }
    }
  }
  display_->UpdateMenuContent();
}

void Menu::SetMenuItemBuilder(const std::string& purpose,
                              std::shared_ptr<tpmenu::Builder> builder) {
  // Rebuilds only when the configuration reports the builder as set.
  if (config_.SetMenuItemBuilder(purpose, std::move(builder))) {
    buildMenuPreserveCurrent();
  }
}

}  // namespace menu
