// The on-screen keyboard: a title, a caption and the entry holding the typed text above a
// grid of 10 rows by 5 columns of keys (keySets.hpp), moved over with the arrow keys and
// pressed with Ok. One key is selected at a time: it has the theme's selection colour
// behind it and bold text. The last key shows "Submit" while the text validates (or
// always, with SubmitBtnAlwaysValid) and is an empty cell otherwise; Submit hands the text
// to OnSubmit only when it validates. Cancel calls OnCancel. The keyboard never leaves its
// screen: the callbacks decide what follows.
//
// The callbacks are called with the keyboard in a consistent state and may change it
// (empty the text, install other callbacks); the text handed to OnSubmit is a copy.
//
// UI thread only; nothing here takes a lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/display/screens/widgets/keyboard/keySets.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace keyboard {

class Keyboard final : public toolkit::BaseWidget {
 public:
  // Use NewKeyboard.
  Keyboard(std::function<void(const std::string&)> onSubmit, std::function<void()> onCancel);

  // Bold, centred, filling its row; empty at first.
  std::shared_ptr<flexlabel::FlexLabel> title;
  // The caption in front of the entry; empty at first.
  std::shared_ptr<toolkit::Label> inputLabel;
  // The typed text and its validator (none: every text validates). A text too long for
  // the entry is cut off at the right.
  std::shared_ptr<toolkit::Entry> Input;
  // Show the Submit key even while the text does not validate.
  bool SubmitBtnAlwaysValid = false;
  std::function<void(const std::string&)> OnSubmit;
  std::function<void()> OnCancel;
  // The 50 key labels in row-major order, laid out by keypadLayout.
  toolkit::ContainerPtr keys;
  // The whole keyboard: title and caption row at the top, the keys in the centre.
  toolkit::ContainerPtr container;

  // "Up", "Down", "Left", "Right" move the selection (wrapping round, skipping empty
  // cells); "KP_Enter" presses the selected key; other names do nothing. Afterwards the
  // Submit key is brought up to date.
  void OnKeyPressed(std::string_view name);
  // A long press of an arrow key toggles the upper-case keys (lower or special case
  // becomes upper case, upper case becomes lower case), the same row and column staying
  // selected; other names do nothing. Afterwards the Submit key is brought up to date.
  void OnKeyLongPressed(std::string_view name);
  // Selects the first key (row 0, column 0) and brings the Submit key up to date.
  void ResetPosition();
  // Shows or empties the Submit key for the current text (see above).
  void updateSubmitButton();

  // The selected row (0 to 9) and column (0 to 4), and the set shown.
  int Row() const { return y_; }
  int Column() const { return x_; }
  KeySet Set() const { return set_; }
  // The key label at a row and column (0-based), null outside the grid.
  std::shared_ptr<flexlabel::FlexLabel> KeyAt(int row, int column) const;
  // The selected key's text.
  const std::string& SelectedKey() const;

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;

 private:
  void move(std::string_view name);
  void enter();
  void showSet(KeySet set);
  // Gives the key at (y, x) the selected or the plain look.
  void mark(bool selected);
  int index() const { return y_ * kColumns + x_; }

  int y_ = 0;
  int x_ = 0;
  KeySet set_ = KeySet::Lower;
  std::vector<std::shared_ptr<flexlabel::FlexLabel>> labels_;
};

// A keyboard with the lower-case keys, the first key selected and the given callbacks
// (either may be empty).
std::shared_ptr<Keyboard> NewKeyboard(std::function<void(const std::string&)> onSubmit,
                                      std::function<void()> onCancel);

// The text without its last character: a whole UTF-8 sequence, whatever its length; a
// byte that belongs to no valid sequence counts as a character of its own. An empty text
// stays empty.
std::string WithoutLastChar(std::string_view text);

}  // namespace keyboard
