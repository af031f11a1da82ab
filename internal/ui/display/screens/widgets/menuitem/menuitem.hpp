// One row of the settings menu: the row's name on the left; on the right, from the edge
// inwards, a small icon (the chevron of a row that opens a child page, or the row's own
// icon), the option selector and the number spinner, of which the row's type shows one.
// The menu screen creates blank rows, fills them through the setters and hands them the
// key names of the buttons; the row passes them on to its selector or spinner and answers
// whether it used the key. Every setter ends by refreshing the row, which refreshes the
// name, the selector and the spinner with it.
//
// UI thread only; nothing here takes a lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/display/screens/widgets/optionselector/optionselector.hpp"
#include "internal/ui/display/screens/widgets/rowstate/rowstate.hpp"
#include "internal/ui/display/screens/widgets/runespinner/runespinner.hpp"
#include "internal/ui/toolkit/toolkit.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace menuitem {

// The row's state: 0 normal, 1 selected, 2 being edited.
using State = rowstate::State;

// What the row's value is: 0 plain (a child-page link, an action or a value without
// options), 1 one of a list of options, 2 a number edited with the spinner.
enum class InputType : int { Plain = 0, Options = 1, Spinner = 2 };

// The picture of the child arrow, "moreArrow.svg": a right-pointing chevron.
toolkit::ResourcePtr MoreArrow();

class MenuListItem final : public toolkit::BaseWidget {
 public:
  MenuListItem();

  bool hasChild = false;
  State state = State::Normal;
  bool disabled = false;
  InputType itemType = InputType::Plain;
  std::shared_ptr<flexlabel::FlexLabel> name;
  std::shared_ptr<runespinner::NumberSpinner> spinner;
  std::shared_ptr<optionselector::OptionSelector> selector;
  std::shared_ptr<toolkit::Icon> icon;  // hidden unless there is a child or an own icon
  toolkit::ContainerPtr container;      // the row's left-and-right layout
  toolkit::ResourcePtr customResource;  // the row's own icon; null for none

  void SetName(std::string text);
  // The type, the selector's multi-select (type 1 without a child page) and which of the
  // selector (types 0 and 1) and the spinner (type 2) shows.
  void SetType(InputType t);
  // Type 2: the spinner's value. Otherwise the selector's selection; a selector with fewer
  // than two options gets the value as its only option.
  void SetValue(std::string v);
  // The selector's options; its selection stays.
  void SetOptions(std::vector<std::string> options);
  // Whether the row opens a child page (the chevron shows unless the row has its own
  // icon). The selector's multi-select follows, as SetType sets it, so a row reused for a
  // row of another kind does not keep the last row's arrows.
  void SetChild(bool child);
  // The name is bold when selected or edited; the selector and the spinner take the
  // state, and the spinner's cursor returns to the first character when its state changes.
  // A value outside 0 to 2 only refreshes the row.
  void SetState(State s);
  // Disabled: every text in theme colour 7 (grey). Enabled: the name in theme colour 8
  // (black), the value in theme colour 9 (blue-grey).
  void Disable();
  void Enable();
  bool Disabled() const { return disabled; }
  // The row's own icon, shown in place of the chevron; null removes it.
  void SetCustomResource(toolkit::ResourcePtr resource);

  // Types 0 and 1: "Up" and "Down" go to the selector and the answer is true; any other
  // key answers false. Type 2: every key goes to the spinner; the answer is false for
  // "Left" with the cursor on the first character and for "Right" with the cursor on the
  // last character (judged before the key moves it), true otherwise.
  bool OnKeyEvent(std::string_view key);

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;

 private:
  void updateIcon();
};

// A blank row: no name, an empty spinner, a selector without options, the chevron hidden;
// margins 2 left and right, 5 above and below.
std::shared_ptr<MenuListItem> NewMenuListItem();

}  // namespace menuitem
