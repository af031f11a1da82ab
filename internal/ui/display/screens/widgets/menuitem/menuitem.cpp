/*
 * Builds one menu row from a name label, a number spinner, an option selector and an icon, placed
 * in a left-and-right container with the name on the left and the icon, selector and spinner on
 * the right. Each setter changes the child widgets and then calls Refresh. SetType and SetChild
 * both recompute the selector's multi-select, so they can be called in either order. OnKeyEvent
 * sends keys to the spinner or to the selector, depending on the row's type, and reports whether
 * the key was used.
 */
#include "internal/ui/display/screens/widgets/menuitem/menuitem.hpp"

#include <utility>

#include "internal/ui/display/screens/hvColours/hvColours.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"

namespace menuitem {

namespace {

constexpr hvColours::HalvornThemeColour kDisabledColour{7};
constexpr hvColours::HalvornThemeColour kNameColour{8};
constexpr hvColours::HalvornThemeColour kValueColour{9};

}  // namespace

toolkit::ResourcePtr MoreArrow() {
  // Loaded once, on the first call. Every call returns the same pointer, or a null one when the
  // image is missing, so rows can compare icons by pointer.
  static const toolkit::ResourcePtr arrow = [] {
    const auto picture = images::GetResource("moreArrow.svg");
    return picture ? std::make_shared<const toolkit::Resource>(picture->Name, picture->Content)
                   : toolkit::ResourcePtr();
  }();
  return arrow;
}

MenuListItem::MenuListItem()
    : name(flexlabel::NewFlexLabel("")),
      spinner(runespinner::NewNumberSpinner()),
      selector(optionselector::NewOptionSelector({})),
      icon(toolkit::NewIcon(MoreArrow())) {
  // Only updateIcon shows it, once a child page or an own icon is set.
  icon->Hide();
  container = layouts::NewLeftAndRightContainer({name}, {icon, selector, spinner},
                                                {layouts::WithMargins(2, 2, 5, 5)});
}

void MenuListItem::SetName(std::string text) {
  name->SetText(std::move(text));
  Refresh();
}

void MenuListItem::SetType(InputType t) {
  itemType = t;
  // Multi-select is on only for an Options row without a child page.
  selector->isMultiSelect = t == InputType::Options && !hasChild;
  if (t == InputType::Spinner) {
    spinner->Show();
    selector->Hide();
  } else {
    spinner->Hide();
    selector->Show();
  }
  Refresh();
}

void MenuListItem::SetValue(std::string v) {
  if (itemType == InputType::Spinner) {
    spinner->SetValue(std::move(v));
  } else {
    // A list of fewer than two options is replaced by the value alone. With two or more options
    // only the selection changes, even to a value that is not in the list.
    if (selector->options.size() < 2) {
      selector->options = {v};
    }
    selector->selection = std::move(v);
  }
  Refresh();
}

void MenuListItem::SetOptions(std::vector<std::string> options) {
  selector->options = std::move(options);
  Refresh();
}

void MenuListItem::SetChild(bool child) {
  hasChild = child;
  selector->isMultiSelect = itemType == InputType::Options && !hasChild;
  updateIcon();
  Refresh();
}

void MenuListItem::SetCustomResource(toolkit::ResourcePtr resource) {
  customResource = std::move(resource);
  updateIcon();
  Refresh();
}

void MenuListItem::updateIcon() {
  // The own icon takes precedence over the chevron. The chevron is set again even while the icon
  // is hidden, so clearing the own icon leaves no stale picture behind.
  icon->SetResource(customResource ? customResource : MoreArrow());
  if (hasChild || customResource) {
    icon->Show();
  } else {
    icon->Hide();
  }
}

void MenuListItem::SetState(State s) {
  const int n = static_cast<int>(s);
  // A state outside 0 to 2 changes nothing, but the row still refreshes.
  if (n < 0 || n > 2) {
    Refresh();
    return;
  }
  state = s;
  name->SetStyle(toolkit::TextStyle{.Bold = s != State::Normal});
  selector->state = s;
  // The cursor returns to the first character only when the state actually changes, so setting the
  // same state again keeps it where it is.
  if (spinner->state != s) {
    spinner->activeRune = 0;
  }
  spinner->state = s;
  Refresh();
}

void MenuListItem::Disable() {
  disabled = true;
  const toolkit::Color grey = hvColours::Colour(kDisabledColour);
  name->SetFontColour(grey);
  selector->colour = grey;
  spinner->colour = grey;
  Refresh();
}

void MenuListItem::Enable() {
  disabled = false;
  name->SetFontColour(hvColours::Colour(kNameColour));
  const toolkit::Color value = hvColours::Colour(kValueColour);
  selector->colour = value;
  spinner->colour = value;
  Refresh();
}

bool MenuListItem::OnKeyEvent(std::string_view key) {
  bool used = false;
  if (itemType == InputType::Spinner) {
    if (key == "Left") {
      used = spinner->activeRune != 0;
    } else if (key == "Right") {
      // Both sides are cast to long so that a Length() of 0 gives -1 instead of wrapping. The
      // check runs before the spinner moves its cursor, so the answer describes where the key
      // started from.
      used = static_cast<long>(spinner->activeRune) != static_cast<long>(spinner->Length()) - 1;
    } else {
      used = true;
    }
    // The spinner gets every key, whether or not the key was counted as used.
    spinner->OnKeyEvent(key);
  } else if (key == "Up" || key == "Down") {
    selector->OnKeyEvent(key);
    used = true;
  }
  Refresh();
  return used;
}

std::unique_ptr<toolkit::WidgetRenderer> MenuListItem::CreateRenderer() {
  return toolkit::NewSimpleRenderer(container);
}

std::shared_ptr<MenuListItem> NewMenuListItem() {
  return std::make_shared<MenuListItem>();
}

}  // namespace menuitem
