/*
 * Puts the on-screen keyboard on its own page and adapts it to the display. SetupKeyboardEdit
 * installs what each opening needs, key presses and long presses go straight to the keyboard, and
 * every screen change empties the text and resets the selection. The description reports the
 * current text, or a fixed mask when the opening was marked secret.
 */
#include "internal/ui/display/screens/keyboardEdit.hpp"

#include <utility>

#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace screens {

KeyboardEditScreen::KeyboardEditScreen(const ScreenDeps& deps)
    : keyboard_(keyboard::NewKeyboard(nullptr, nullptr)) {
  build(deps, FrameFor(tpdisplay::ScreenMode::KeyboardEdit),
        [this] { return toolkit::NewStack({keyboard_}); });
}

void KeyboardEditScreen::SetupKeyboardEdit(const std::string& title, const std::string& inputLabel,
                                           const std::string& initial, bool alwaysValid,
                                           std::function<void(const std::string&)> submit,
                                           std::function<void()> cancel, TextValidator validator,
                                           bool secretInput) {
  keyboard::Keyboard& kb = *keyboard_;
  kb.Input->Validator = std::move(validator);
  kb.title->SetText(ShownText(title));
  kb.inputLabel->SetText(ShownText(inputLabel));
  // The initial text goes in unchanged; only the title and caption pass through ShownText.
  kb.Input->SetText(initial);
  kb.SubmitBtnAlwaysValid = alwaysValid;
  kb.OnSubmit = std::move(submit);
  kb.OnCancel = std::move(cancel);
  // The flag stays until the next setup call; OnScreenChange does not reset it.
  secretInput_ = secretInput;
  // This runs last so the Submit key reflects the new validator, text and always-valid flag
  // together.
  kb.updateSubmitButton();
}

bool KeyboardEditScreen::OnPress(const KeyEvent& key) {
  keyboard_->OnKeyPressed(key.Name);
  // Every key counts as handled, including ones the keyboard ignores such as "Pwr", so none
  // reaches other handlers.
  return true;
}

bool KeyboardEditScreen::OnLongPress(const KeyEvent& key) {
  keyboard_->OnKeyLongPressed(key.Name);
  return true;
}

helpers::Error KeyboardEditScreen::OnScreenChange(bool /*active*/) {
  // The text is emptied on both entering and leaving, so no earlier entry, secret or not, is left
  // on the keyboard.
  keyboard_->Input->SetText("");
  keyboard_->ResetPosition();
  return {};
}

std::string KeyboardEditScreen::ScreenAsObject() {
  const std::string& text = keyboard_->Input->Text;
  screenparse::Details details;
  details.Title = std::string(tpdisplay::String(frame().ScrnMode));
  // Only a non-empty secret is masked; the fixed mask hides the length too, so "a" and a long
  // passphrase read the same, while an empty secret still shows "".
  details.Details["input"] = secretInput_ && !text.empty() ? std::string(kMaskedInput) : text;
  screenparse::Screen s;
  s.Details = std::move(details);
  return ScreenObjectLine(s);
}

}  // namespace screens
