// The keyboard screen (mode 24, "KeyboardEdit"): the on-screen keyboard filling the page on
// a white background, without bars. The display opens it for a text to be typed (a
// time-zone search, a Wi-Fi password): it switches to the screen, which empties the text
// and selects the first key, and then installs title, caption, validator, flag and
// callbacks (SetupKeyboardEdit). The callbacks decide what follows a submit or a cancel.
//
// A secret (a password) is never written into the screen's description, which the display
// logs after every key press: with secretInput the description's "input" shows eight
// asterisks for any text that is not empty. The keyboard itself shows the text typed.
//
// Built once by the display and never destroyed. UI thread only; nothing here takes a
// lock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/widgets/keyboard/keyboard.hpp"

namespace screens {

// What the description shows of a secret text that is not empty.
inline constexpr const char* kMaskedInput = "********";

class KeyboardEditScreen final : public Screen {
 public:
  // The empty keyboard, without callbacks.
  explicit KeyboardEditScreen(const ScreenDeps& deps);

  // In this order: the entry's validator, the title, the caption, the text, the
  // always-valid flag and the two callbacks; then whether the text is a secret, and the
  // Submit key is brought up to date for the new text, validator and flag. Title and
  // caption are shown as outside texts (ShownText).
  void SetupKeyboardEdit(const std::string& title, const std::string& inputLabel,
                         const std::string& initial, bool alwaysValid,
                         std::function<void(const std::string&)> submit,
                         std::function<void()> cancel, TextValidator validator, bool secretInput);

  // The key goes to the keyboard; always handled.
  bool OnPress(const KeyEvent& key) override;
  bool OnLongPress(const KeyEvent& key) override;
  // Entered or left: the text is emptied and the first key selected. The secret flag stays
  // with the callbacks it was installed with (every opening installs both).
  helpers::Error OnScreenChange(bool active) override;
  // {"About": {"Title": <the mode's name>, "Details": {"input": <the text, or the mask>}}}.
  std::string ScreenAsObject() override;

  keyboard::Keyboard& keyboard() { return *keyboard_; }
  bool secretInput() const { return secretInput_; }

 private:
  std::shared_ptr<keyboard::Keyboard> keyboard_;
  bool secretInput_ = false;
};

}  // namespace screens
