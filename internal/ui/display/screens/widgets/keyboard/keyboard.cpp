/*
 * Handles the on-screen keyboard's navigation and key presses. The constructor builds one flexible
 * label per cell of the lower-case set and keeps them in labels_, which later steps rewrite in
 * place: showSet swaps texts for another set, mark restyles the cell at (y_, x_), and
 * updateSubmitButton sets the last cell. OnKeyPressed and OnKeyLongPressed are the entry points,
 * and both end by updating the Submit cell. mark(false) must run before the position changes and
 * mark(true) after, or the old cell keeps the selected look.
 */
#include "internal/ui/display/screens/widgets/keyboard/keyboard.hpp"

#include <utility>

#include "internal/ui/display/screens/widgets/keyboard/keypadLayout.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "vorrel/helpers/strings.hpp"

namespace keyboard {

namespace {

constexpr std::string_view kUp = "Up";
constexpr std::string_view kDown = "Down";
constexpr std::string_view kLeft = "Left";
constexpr std::string_view kRight = "Right";
constexpr std::string_view kEnter = "KP_Enter";

bool isArrow(std::string_view name) {
  return name == kUp || name == kDown || name == kLeft || name == kRight;
}

// Set 1 becomes 0, any other set becomes 1 (CAPS and the long press).
KeySet toggledUpper(KeySet set) {
  return set == KeySet::Upper ? KeySet::Lower : KeySet::Upper;
}

// Set 2 becomes 0, any other set becomes 2 (More).
KeySet toggledSpecial(KeySet set) {
  return set == KeySet::Special ? KeySet::Lower : KeySet::Special;
}

}  // namespace

std::string WithoutLastChar(std::string_view text) {
  std::size_t last = 0;
  // Each step remembers where the current character starts, then skips its encoded length.
  // Example: "aé" starts characters at 0 and 1, so the result is "a". Empty text never enters the
  // loop and yields "".
  for (std::size_t at = 0; at < text.size();) {
    last = at;
    at += helpers::DecodeRune(text.substr(at)).second;
  }
  return std::string(text.substr(0, last));
}

Keyboard::Keyboard(std::function<void(const std::string&)> onSubmit, std::function<void()> onCancel)
    : title(flexlabel::NewFlexLabel("", {flexlabel::WithStyle({.Bold = true}),
                                         flexlabel::WithAligment(toolkit::TextAlign::Center),
                                         flexlabel::WithFillMode(flexlabel::FillMode::FillSpace)})),
      inputLabel(toolkit::NewLabel("")),
      Input(toolkit::NewEntry()),
      OnSubmit(std::move(onSubmit)),
      OnCancel(std::move(onCancel)) {
  std::vector<toolkit::Object> objects;
  objects.reserve(kKeyCount);
  labels_.reserve(kKeyCount);
  // set_ is still Lower here, so the labels start with the lower-case texts.
  for (const std::string_view text : KeysOf(set_)) {
    auto key = flexlabel::NewFlexLabel(std::string(text),
                                       {flexlabel::WithAligment(toolkit::TextAlign::Center),
                                        flexlabel::WithFillMode(flexlabel::FillMode::FillSpace)});
    labels_.push_back(key);
    objects.push_back(key);
  }
  keys = toolkit::NewContainer(std::make_shared<keypadLayout>(), std::move(objects));
  container = toolkit::NewBorder(toolkit::NewVBox({title, toolkit::NewForm({inputLabel, Input})}),
                                 nullptr, nullptr, nullptr, {keys});
  // Selects row 0, column 0. The Submit cell stays empty until updateSubmitButton first runs.
  mark(true);
}

std::shared_ptr<Keyboard> NewKeyboard(std::function<void(const std::string&)> onSubmit,
                                      std::function<void()> onCancel) {
  return std::make_shared<Keyboard>(std::move(onSubmit), std::move(onCancel));
}

std::shared_ptr<flexlabel::FlexLabel> Keyboard::KeyAt(int row, int column) const {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
    return nullptr;
  }
  // Row-major: row 2, column 3 is label 13.
  return labels_[static_cast<std::size_t>(row * kColumns + column)];
}

const std::string& Keyboard::SelectedKey() const {
  // A reference into the label's own text, so setting the label's text changes it; enter copies it
  // for that reason.
  return labels_[static_cast<std::size_t>(index())]->Text();
}

void Keyboard::mark(bool selected) {
  flexlabel::FlexLabel& key = *labels_[static_cast<std::size_t>(index())];
  key.backgroundColour =
      selected ? toolkit::ThemeColor(toolkit::ColorNameSelection) : toolkit::Transparent();
  key.SetStyle({.Bold = selected});
}

void Keyboard::OnKeyPressed(std::string_view name) {
  if (isArrow(name)) {
    move(name);
  } else if (name == kEnter) {
    enter();
  }
  updateSubmitButton();
}

void Keyboard::OnKeyLongPressed(std::string_view name) {
  if (isArrow(name)) {
    showSet(toggledUpper(set_));
  }
  updateSubmitButton();
}

void Keyboard::ResetPosition() {
  mark(false);
  y_ = 0;
  x_ = 0;
  mark(true);
  updateSubmitButton();
}

void Keyboard::updateSubmitButton() {
  // Validate returns an error value that tests false when the text is valid.
  const bool shown = SubmitBtnAlwaysValid || !Input->Validate();
  labels_[kSubmitIndex]->SetText(shown ? std::string(kKeySubmit) : std::string());
}

void Keyboard::move(std::string_view name) {
  int dy = 0;
  int dx = 0;
  if (name == kUp) {
    dy = -1;
  } else if (name == kDown) {
    dy = 1;
  } else if (name == kLeft) {
    dx = -1;
  } else {
    dx = 1;
  }
  mark(false);
  // A whole turn round a row or column comes back to the start, so the loop ends there
  // at the latest.
  for (int step = 0; step < kKeyCount; ++step) {
    y_ += dy;
    x_ += dx;
    if (y_ < 0) y_ = kRows - 1;
    if (y_ >= kRows) y_ = 0;
    if (x_ < 0) x_ = kColumns - 1;
    if (x_ >= kColumns) x_ = 0;
    // Empty cells are skipped. Example: Down from "Delete" at (3, 4) passes the empty rows 4 to 7
    // and stops on "Cancel" at (8, 4); one more Down passes the Submit cell when it is empty and
    // wraps to "More" at (0, 4).
    if (!SelectedKey().empty()) {
      break;
    }
  }
  mark(true);
}

void Keyboard::showSet(KeySet set) {
  set_ = set;
  const Keys& texts = KeysOf(set);
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    labels_[i]->SetText(std::string(texts[i]));
  }
  // The row and column stay the same, because the fifth column holds the same keys in every set.
  mark(true);
}

void Keyboard::enter() {
  // A copy, because showSet below rewrites the label texts that SelectedKey refers to.
  const std::string key = SelectedKey();
  if (key.empty()) {
    return;
  }
  if (key == kKeyCaps) {
    showSet(toggledUpper(set_));
  } else if (key == kKeyMore) {
    showSet(toggledSpecial(set_));
  } else if (key == kKeySpace) {
    Input->SetText(Input->Text + " ");
  } else if (key == kKeyCancel) {
    // Calls a copy, so the callback may replace OnCancel or OnSubmit while it runs.
    if (const auto cancel = OnCancel) {
      cancel();
    }
  } else if (key == kKeyDelete) {
    Input->SetText(WithoutLastChar(Input->Text));
  } else if (key == kKeySubmit) {
    // The Submit text can show while the text is invalid when SubmitBtnAlwaysValid is set;
    // pressing it then does nothing.
    if (Input->Validate()) {
      return;
    }
    // Copied before the call, so the callback may empty or change Input without changing its own
    // argument.
    const std::string text = Input->Text;
    if (const auto submit = OnSubmit) {
      submit(text);
    }
  } else {
    // Any other key types its text, which may be several UTF-8 bytes; Delete removes such a
    // sequence as one character.
    Input->SetText(Input->Text + key);
  }
}

std::unique_ptr<toolkit::WidgetRenderer> Keyboard::CreateRenderer() {
  return toolkit::NewSimpleRenderer(container);
}

}  // namespace keyboard
