/*
 * Implements a spinner that edits text one character at a time. Left and Right move the active
 * character among characters found in the spin set; Up and Down replace it with the previous or
 * next spin-set member, wrapping at either end. Each key press and each cursor placement decodes
 * the text afresh, so invalid UTF-8 bytes are kept as they are and never spun. NewNumberSpinner
 * fills the spin set with the ten digits, and DisplayValueOf rewrites a leading integer for
 * display. The renderer right-aligns the text against the arrows and draws the cursor rectangle
 * under the active character.
 */
#include "internal/ui/display/screens/widgets/runespinner/runespinner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "internal/ui/toolkit/widgets.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"

namespace runespinner {

namespace {

// The width of the arrows beside the text.
constexpr float kArrowWidth = 10;

// One character of a text: its bytes and, when they are valid UTF-8, its code point.
struct character {
  std::string_view bytes;
  char32_t cp = 0;
  bool valid = false;
};

// Each character keeps its original bytes, so the characters that are not changed are rebuilt byte
// for byte.
std::vector<character> charactersOf(std::string_view text) {
  std::vector<character> out;
  while (!text.empty()) {
    const auto [cp, len] = helpers::DecodeRune(text);
    const std::string_view bytes = text.substr(0, len);
    // The decoder gives U+FFFD for one invalid byte; a real U+FFFD takes three.
    out.push_back({bytes, cp, cp != helpers::kRuneError || len == 3});
    text.remove_prefix(len);
  }
  return out;
}

// The code point as UTF-8 (U+FFFD for one that cannot be encoded).
std::string encode(char32_t cp) {
  // Code points past U+10FFFF and surrogates have no UTF-8 form, so they are written as the
  // replacement character.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = helpers::kRuneError;
  }
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Example: U+00E9 (233) gives 0xC0 | 3 = 0xC3, then 0x80 | 41 = 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The place of the character in the spin set; none when it is not there.
std::optional<std::size_t> spinIndex(const std::vector<char32_t>& spinset, const character& c) {
  // Invalid bytes never match, even though they decode to U+FFFD, so a spin set holding U+FFFD
  // cannot spin a broken byte.
  if (!c.valid) {
    return std::nullopt;
  }
  const auto it = std::find(spinset.begin(), spinset.end(), c.cp);
  if (it == spinset.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(it - spinset.begin());
}

// Only these five blanks are skipped before a number; vertical tab is not among them.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

RuneSpinner::RuneSpinner()
    : fontsize(toolkit::TextSize()), colour(toolkit::ThemeColor(toolkit::ColorNameForeground)) {
}

std::size_t RuneSpinner::Length() const {
  return helpers::RuneCount(value);
}

void RuneSpinner::OnKeyEvent(std::string_view key) {
  if (key == "Up") {
    changeRune(-1);
  } else if (key == "Down") {
    changeRune(1);
  } else if (key == "Left") {
    moveActiveRune(-1);
  } else if (key == "Right") {
    moveActiveRune(1);
  }
}

void RuneSpinner::changeRune(int step) {
  const std::vector<character> chars = charactersOf(value);
  // An active index outside the text changes nothing.
  if (activeRune < 0 || static_cast<std::size_t>(activeRune) >= chars.size()) {
    return;
  }
  const auto at = static_cast<std::size_t>(activeRune);
  const auto i = spinIndex(spinset, chars[at]);
  // A character outside the spin set, such as a minus sign in a number, is left alone.
  if (!i) {
    return;
  }
  const auto n = static_cast<long>(spinset.size());
  // Wrap example with the digit set: 9 with Down gives j = 10, which wraps to 0. 0 with Up gives
  // -1, which wraps to 9.
  long j = static_cast<long>(*i) + step;
  if (j >= n) {
    j = 0;
  } else if (j < 0) {
    j = n - 1;
  }
  std::string rebuilt;
  // The reserve leaves room for one encoded character of up to four bytes.
  rebuilt.reserve(value.size() + 4);
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (k == at) {
      rebuilt += encode(spinset[static_cast<std::size_t>(j)]);
    } else {
      rebuilt += chars[k].bytes;
    }
  }
  value = std::move(rebuilt);
  Refresh();
}

void RuneSpinner::moveActiveRune(int step) {
  const std::vector<character> chars = charactersOf(value);
  const auto n = static_cast<long>(chars.size());
  // A step of zero would never advance the search loop, so it is refused before the loop.
  if (activeRune < 0 || activeRune >= n || step == 0) {
    return;
  }
  // The search skips characters outside the spin set. If none lies in that direction, the active
  // index stays and nothing refreshes. Example: in 12-34 with the cursor on 2, Right skips the
  // minus and lands on 3 at index 3.
  for (long pos = activeRune + step; pos >= 0 && pos < n; pos += step) {
    if (spinIndex(spinset, chars[static_cast<std::size_t>(pos)])) {
      activeRune = static_cast<int>(pos);
      Refresh();
      return;
    }
  }
}

std::unique_ptr<toolkit::WidgetRenderer> RuneSpinner::CreateRenderer() {
  return std::make_unique<spinnerRenderer>(*this);
}

// The display form is computed before value is moved from; in the other order it would read an
// emptied string.
void NumberSpinner::SetValue(std::string text) {
  displayValue = DisplayValueOf(text);
  value = std::move(text);
  Refresh();
}

std::shared_ptr<NumberSpinner> NewNumberSpinner() {
  auto s = std::make_shared<NumberSpinner>();
  s->spinset = {U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9'};
  return s;
}

// Skips blanks and an optional minus, reads the digits that follow, and reprints them as the
// number Atoi gives, followed by the rest of the text. So when Atoi reads 007 as 7, 007 kg becomes
// 7 kg.
std::string DisplayValueOf(std::string_view value) {
  std::size_t end = 0;
  while (end < value.size() && isBlank(value[end])) {
    ++end;
  }
  if (end < value.size() && value[end] == '-') {
    ++end;
  }
  const std::size_t digits = end;
  while (end < value.size() && isDigit(value[end])) {
    ++end;
  }
  // A lone sign, or no digits at all, returns the text unchanged.
  if (end == digits) {
    return std::string(value);
  }
  // The whole match is read, blanks and all, so a number with blanks in front stays.
  const auto n = helpers::Atoi(value.substr(0, end));
  // When Atoi gives no number, the text is kept as it is.
  if (!n) {
    return std::string(value);
  }
  return fmt::format("{}", *n) + std::string(value.substr(end));
}

spinnerRenderer::spinnerRenderer(RuneSpinner& spinner)
    : spinner_(spinner),
      cursor_(toolkit::NewRectangle(toolkit::Transparent())),
      text_(toolkit::NewText("", spinner.colour)),
      up_(toolkit::NewIcon(toolkit::ThemeIcon(toolkit::IconNameArrowUp))),
      down_(toolkit::NewIcon(toolkit::ThemeIcon(toolkit::IconNameArrowDown))),
      arrows_(toolkit::NewGridWithColumns(1, {up_, down_})) {
  objects_ = {cursor_, text_, arrows_};
  // The idle display exists only if shownWhenIdle gives a text when the renderer is built; later
  // changes neither add nor remove it.
  if (spinner_.shownWhenIdle()) {
    display_ = toolkit::NewText("", spinner.colour);
    objects_.push_back(display_);
  }
}

toolkit::Size spinnerRenderer::MinSize() {
  const toolkit::Size measured =
      toolkit::MeasureText(spinner_.value, spinner_.fontsize, spinner_.style);
  // Example: with padding 4 and a 40 × 18 text, the minimum is 40 + 32 + 10 = 82 by 18, and Layout
  // puts the arrows at 82 − 8 − 10 = 64.
  return {measured.Width + 8 * toolkit::Padding() + kArrowWidth, measured.Height};
}

void spinnerRenderer::Layout(toolkit::Size) {
  const toolkit::Size size = MinSize();
  const float arrowsAt = size.Width - 2 * toolkit::Padding() - kArrowWidth;
  arrows_->Move({arrowsAt, 0});
  arrows_->Resize({kArrowWidth, size.Height});
  const toolkit::Size t = text_->MinSize();
  // The text's right edge meets the arrows, so wider characters push its start leftwards.
  text_->Move({arrowsAt - t.Width, 0});
  text_->Resize(t);
  if (display_) {
    const toolkit::Size d = display_->MinSize();
    display_->Move({arrowsAt - d.Width, 0});
    display_->Resize(d);
  }
  // The cursor is placed last because it reads the text's new position.
  placeCursor();
}

void spinnerRenderer::placeCursor() {
  const std::vector<character> chars = charactersOf(spinner_.value);
  // With no active character, the cursor collapses to an empty rectangle at the text's position.
  if (spinner_.activeRune < 0 || static_cast<std::size_t>(spinner_.activeRune) >= chars.size()) {
    cursor_->Move(text_->GetPosition());
    cursor_->Resize({0, 0});
    return;
  }
  float x = text_->GetPosition().X;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // Each character is measured on its own, and the widths are summed until the active one is
    // reached.
    const toolkit::Size c = toolkit::MeasureText(chars[i].bytes, spinner_.fontsize, spinner_.style);
    if (i == static_cast<std::size_t>(spinner_.activeRune)) {
      cursor_->Move({x, text_->GetPosition().Y});
      cursor_->Resize(c);
      return;
    }
    x += c.Width;
  }
}

void spinnerRenderer::Refresh() {
  // display_ may be null, so the shared styling skips it.
  for (const auto& t : {text_, display_}) {
    if (!t) continue;
    t->TextColor = spinner_.colour;
    t->TextSize = spinner_.fontsize;
    t->Alignment = spinner_.alignment;
    t->Style = spinner_.style;
  }
  text_->Content = spinner_.value;
  // The cursor rectangle takes the state colour, so the highlight under the active character is
  // visible only while editing.
  cursor_->FillColor = StateColour(spinner_.state);
  up_->SetResource(toolkit::ThemeIcon(toolkit::IconNameArrowUp));
  down_->SetResource(toolkit::ThemeIcon(toolkit::IconNameArrowDown));
  // Unlike the option selector, the arrows show in every state other than Normal.
  if (spinner_.state != State::Normal) {
    arrows_->Show();
  } else {
    arrows_->Hide();
  }
  if (display_) {
    // The idle text is read again on each refresh and stays as it was when shownWhenIdle gives
    // none.
    if (const std::string* idle = spinner_.shownWhenIdle()) {
      display_->Content = *idle;
    }
    const bool editing = spinner_.state == State::Editing;
    // While editing, the raw value is shown; otherwise the idle display takes its place.
    if (editing) {
      text_->Show();
      display_->Hide();
    } else {
      text_->Hide();
      display_->Show();
    }
  }
  // Layout runs after the content changes so that the positions match the new text and size.
  Layout(spinner_.GetSize());
  arrows_->Refresh();
}

}  // namespace runespinner
