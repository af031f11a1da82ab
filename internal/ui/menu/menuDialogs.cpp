// Confirm dialogs: the state the screen frame reports, the veto over buttons while a
// dialog or pop-up shows, and the dialogs the actions open.
#include <utility>

#include "internal/ui/menu/menu.hpp"

namespace menu {

namespace {

using buttons::ID;

}  // namespace

std::pair<bool, bool> Menu::CanProcessButtonPress(buttons::ID id, int heldMs) {
  const bool popup = display_->PopupScreenShowing().Showing;
  if (!confDialogReset_ && !popup) {
    return {true, false};
  }
  // Holding Pwr still powers the unit down over a dialog or pop-up.
  if (id == ID::Pwr && heldMs >= 1 && PowerBtnCanPowerDown()) {
    return {true, false};
  }
  if (heldMs != 0) {
    return {false, false};
  }
  if (popup) {
    display_->DismissCurrentPopupScreen(id);
    return {false, false};
  }
  if (confDialogBtnOpt_ != tpdisplay::DialogBtnOpts::NoHint && (id == ID::Ok || id == ID::Left)) {
    confDialogReset_ = false;
    confDialogText_.clear();
    const unsigned shownBefore = dialogsShown_;
    if (onConfirmDialog_) {
      // A copy: the answer may open the next dialog, which replaces the stored one.
      auto answer = onConfirmDialog_;
      answer(id == ID::Ok);
    }
    if (dialogsShown_ == shownBefore) {
      onConfirmDialog_ = nullptr;
    }
    return {false, true};
  }
  return {false, false};
}

bool Menu::PowerBtnCanPowerDown() {
  if (!display_->ButtonIsPressed(ID::Pwr)) {
    return false;
  }
  for (ID other : {ID::Left, ID::Right, ID::Up, ID::Down, ID::Ok}) {
    if (display_->ButtonIsPressed(other)) {
      return false;
    }
  }
  return true;
}

std::pair<bool, std::string> Menu::ConfirmDialogShowing() {
  if (confDialogReset_ && confDialogText_ == describedDialog_.first) {
    return {true, describedDialog_.second};
  }
  return {confDialogReset_, confDialogText_};
}

void Menu::SetConfirmDialogShowing(const std::string& message, tpdisplay::DialogBtnOpts opts,
                                   std::function<void(bool)> result) {
  confDialogReset_ = true;
  confDialogText_ = message;
  confDialogBtnOpt_ = opts;
  onConfirmDialog_ = std::move(result);
  ++dialogsShown_;
}

void Menu::ConfirmDialogClosed() {
  confDialogReset_ = false;
  confDialogText_.clear();
  onConfirmDialog_ = nullptr;
}

void Menu::showDialog(const std::string& message, tpdisplay::DialogBtnOpts opts,
                      std::function<void()> onOk, const std::string& id,
                      const std::string& description) {
  if (!description.empty()) {
    describedDialog_ = {message, description};
  }
  std::function<void(bool)> result;
  if (onOk) {
    // The frame also answers false when the dialog is replaced or closed.
    result = [onOk = std::move(onOk)](bool ok) {
      if (ok) {
        onOk();
      }
    };
  }
  display_->ShowConfirmDialog(id, message, opts, std::move(result));
}

}  // namespace menu
