// The rune spinner: a fixed-width text edited one character at a time. A cursor sits on
// one character; "Up" and "Down" turn that character one step back or forward through a
// set of characters (the spin set, wrapping at both ends), "Left" and "Right" move the
// cursor to the previous or next character that is in the spin set, skipping the others
// (a decimal mark, a group separator, the unit). Positions are counted in characters
// (code points), never in bytes; a byte that is not valid UTF-8 counts as one character,
// is never in the spin set and is kept as it is.
//
// The number spinner is the form the settings menu uses: the spin set is "0" to "9", and
// besides the fixed-width value it keeps the value as shown while not being edited, its
// leading whole number without leading zeros ("0005.000 ppm" shows as "5.000 ppm").
//
// Fields are plain, as for the toolkit's widgets: change them and refresh. UI thread only;
// nothing here takes a lock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/display/screens/widgets/rowstate/rowstate.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace runespinner {

// The state of the row the spinner belongs to, and the cursor's colour by state.
using State = rowstate::State;
using rowstate::StateColour;

class RuneSpinner : public toolkit::BaseWidget {
 public:
  RuneSpinner();

  std::string value;              // the text being edited
  std::vector<char32_t> spinset;  // what each position may take, in order
  int activeRune = 0;             // the cursor, in characters from 0
  float fontsize;                 // the theme's text size at creation
  toolkit::Color colour;          // the theme's foreground colour at creation
  toolkit::TextStyle style;       // plain
  toolkit::TextAlign alignment = toolkit::TextAlign::Trailing;
  State state = State::Normal;

  // "Up" turns the character under the cursor one step back in the spin set, "Down" one
  // step forward; "Left" and "Right" move the cursor to the previous or next character in
  // the spin set. Any other key changes nothing.
  void OnKeyEvent(std::string_view key);
  // The number of characters of value.
  std::size_t Length() const;

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;

 protected:
  // The text shown while the spinner is not edited; none for a plain rune spinner.
  virtual const std::string* shownWhenIdle() const { return nullptr; }

 private:
  friend class spinnerRenderer;
  // Turns the character under the cursor by step places in the spin set; nothing when the
  // cursor is off the text or the character is not in the set.
  void changeRune(int step);
  // Moves the cursor to the first character in the spin set at cursor + step, + 2·step, ...
  // inside the text; it stays when there is none or it is off the text.
  void moveActiveRune(int step);
};

class NumberSpinner final : public RuneSpinner {
 public:
  std::string displayValue;  // the value as shown while not edited

  // Takes the value and its display form (DisplayValueOf), and refreshes.
  void SetValue(std::string text);

 protected:
  const std::string* shownWhenIdle() const override { return &displayValue; }
};

// An empty number spinner: spin set "0" to "9", cursor at 0, state 0 (normal).
std::shared_ptr<NumberSpinner> NewNumberSpinner();

// The display form of a fixed-width value: its leading whole number (blanks allowed in
// front, then an optional "-" and ASCII digits) written again without leading zeros. A text
// that does not start so, or whose number has blanks in front of it or does not fit 64
// bits, is returned unchanged. "0005.000 ppm" → "5.000 ppm", "-0012.500" → "-12.500",
// "0,005.000 ppm" → "0,005.000 ppm".
std::string DisplayValueOf(std::string_view value);

// The spinners' renderer. Objects: the cursor (a rectangle), the text and the arrows (a
// one-column grid of the theme's "arrowUp" and "arrowDown" icons), and for a number spinner
// the display text last. With p the theme's padding and (w, h) the measured value, the
// minimum size is (w + 8p + 10, h); whatever size it is given it lays out in that minimum
// size W × H: the arrows at (W − 2p − 10, 0), 10 × H, the texts at their measured sizes
// ending where the arrows begin, and the cursor over the character at the cursor position
// (found by adding up the measured widths of the characters before it).
// The cursor has the state's colour; the arrows show unless the state is 0. A number
// spinner shows the display text in states 0 and 1 and the value with its cursor in state
// 2.
class spinnerRenderer final : public toolkit::WidgetRenderer {
 public:
  explicit spinnerRenderer(RuneSpinner& spinner);

  void Layout(toolkit::Size size) override;
  toolkit::Size MinSize() override;
  void Refresh() override;
  const std::vector<toolkit::Object>& Objects() override { return objects_; }

  const std::shared_ptr<toolkit::Rectangle>& Cursor() const { return cursor_; }
  const std::shared_ptr<toolkit::Text>& TextObject() const { return text_; }
  const toolkit::ContainerPtr& Arrows() const { return arrows_; }
  // Null for a plain rune spinner.
  const std::shared_ptr<toolkit::Text>& DisplayText() const { return display_; }

 private:
  void placeCursor();

  RuneSpinner& spinner_;
  std::shared_ptr<toolkit::Rectangle> cursor_;
  std::shared_ptr<toolkit::Text> text_;
  std::shared_ptr<toolkit::Icon> up_;
  std::shared_ptr<toolkit::Icon> down_;
  toolkit::ContainerPtr arrows_;
  std::shared_ptr<toolkit::Text> display_;
  std::vector<toolkit::Object> objects_;
};

}  // namespace runespinner
