// The settings menu's stand-in until the menu engine is part of the application: no pages,
// no clicks, and the two jobs the rest of the interface cannot do without: a first press on
// a pop-up dismisses it, and Ok or Left answers the confirm dialog that shows.
//
// UI thread only, as the display calls it.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "internal/ui/display/screens/services.hpp"

namespace appMain {

class StandInMenu final : public screens::Menuer {
 public:
  bool AllowButtonPressSound() override { return false; }
  std::pair<bool, bool> CanProcessButtonPress(buttons::ID id, int heldMs) override {
    const bool popup = display_ != nullptr && display_->PopupScreenShowing().Showing;
    if (!dialogShowing_ && !popup) {
      return {true, false};
    }
    if (id == buttons::ID::Pwr && heldMs >= 1 && PowerBtnCanPowerDown()) {
      return {true, false};
    }
    if (heldMs != 0) {
      return {false, false};
    }
    if (popup) {
      display_->DismissCurrentPopupScreen(id);
      return {false, false};
    }
    if (opts_ != tpdisplay::DialogBtnOpts::NoHint &&
        (id == buttons::ID::Ok || id == buttons::ID::Left)) {
      dialogShowing_ = false;
      message_.clear();
      auto answer = std::move(answer_);
      answer_ = nullptr;
      if (answer) {
        answer(id == buttons::ID::Ok);
      }
      return {false, true};
    }
    return {false, false};
  }
  std::pair<bool, std::string> ConfirmDialogShowing() override {
    return {dialogShowing_, message_};
  }
  void DoButtonPressClick(bool) override {}
  void HandleMenuBtnAction(buttons::ID) override {}
  tpmenu::PageContentCfg MenuPageContent() override { return {}; }
  void MenuPageEnterCallBack(const std::string&) override {}
  int MenuPageSelItem(bool) override { return -1; }
  std::string MenuPageSelPurpose() override { return {}; }
  // Pwr held alone.
  bool PowerBtnCanPowerDown() override {
    if (display_ == nullptr || !display_->ButtonIsPressed(buttons::ID::Pwr)) {
      return false;
    }
    for (buttons::ID id : {buttons::ID::Left, buttons::ID::Right, buttons::ID::Up,
                           buttons::ID::Down, buttons::ID::Ok}) {
      if (display_->ButtonIsPressed(id)) {
        return false;
      }
    }
    return true;
  }
  void RegisterDisplay(screens::MenuDisplayer* display) override { display_ = display; }
  void SetConfirmDialogShowing(const std::string& message, tpdisplay::DialogBtnOpts opts,
                               std::function<void(bool)> result) override {
    dialogShowing_ = true;
    message_ = message;
    opts_ = opts;
    answer_ = std::move(result);
  }
  void ConfirmDialogClosed() override {
    dialogShowing_ = false;
    message_.clear();
    answer_ = nullptr;
  }
  void WifiCredentialsChanged() override {}

 private:
  screens::MenuDisplayer* display_ = nullptr;
  bool dialogShowing_ = false;
  std::string message_;
  tpdisplay::DialogBtnOpts opts_ = tpdisplay::DialogBtnOpts::NoHint;
  std::function<void(bool)> answer_;
};

}  // namespace appMain
