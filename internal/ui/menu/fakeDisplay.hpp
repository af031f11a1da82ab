// The menu tests' display: a recording screens::MenuDisplayer that plays the settings
// screen and the dialog frame where the menu depends on them. It shows a page by asking the
// menu for it and announcing it back, keeps the edit state the queries report, and shows,
// replaces, answers and closes confirm dialogs as the frame does.
//
// Test thread only (the menu's UI thread).
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/menu/services.hpp"
#include "vorrel/helpers/text.hpp"

namespace menu::testing {

using buttons::ID;
using tpdisplay::DialogBtnOpts;
using tpmenu::MenuDispFlag;

class FakeDisplay final : public screens::MenuDisplayer {
 public:
  // The menu (for the page announcements and dialogs) and the configuration (for the
  // values the screen shows).
  screens::Menuer* menu = nullptr;
  menu::Configer* config = nullptr;

  // Every call that has no record of its own, as "Name arg arg".
  std::vector<std::string> calls;

  // --- Dialogs, as the frame shows them ---
  struct Dialog {
    std::string id;
    std::string message;
    DialogBtnOpts opts = DialogBtnOpts::NoHint;
    std::function<void(bool)> callback;
  };
  std::vector<Dialog> dialogs;  // every dialog shown, in order
  bool dialogVisible = false;
  Dialog current;

  void ShowConfirmDialog(const std::string& id, const std::string& message, DialogBtnOpts opts,
                         std::function<void(bool)> result) override {
    if (dialogVisible && current.callback) {
      auto previous = std::move(current.callback);
      current.callback = nullptr;
      previous(false);
    }
    current = Dialog{id, message, opts, std::move(result)};
    dialogs.push_back(Dialog{id, message, opts, nullptr});
    dialogVisible = true;
    if (menu != nullptr) {
      menu->SetConfirmDialogShowing(message, opts, [this](bool r) { onDialogResult(r); });
    }
  }
  void CloseConfirmDialog(const std::string& id) override {
    calls.push_back("CloseConfirmDialog " + id);
    if (!dialogVisible || current.id != id) {
      return;
    }
    dialogVisible = false;
    if (menu != nullptr) {
      menu->ConfirmDialogClosed();
    }
    if (current.callback) {
      auto callback = current.callback;
      callback(false);
    }
  }
  // The frame's answer: the dialog goes, then its callback runs.
  void onDialogResult(bool r) {
    dialogVisible = false;
    if (current.callback) {
      auto callback = current.callback;
      callback(r);
    }
  }
  // The text of the last dialog shown; empty when none.
  std::string lastDialog() const { return dialogs.empty() ? "" : dialogs.back().message; }
  // The identifier and buttons of the last dialog shown; nothing when none.
  std::optional<std::string> lastId() const {
    return dialogs.empty() ? std::nullopt : std::optional<std::string>(dialogs.back().id);
  }
  std::optional<DialogBtnOpts> lastOpts() const {
    return dialogs.empty() ? std::nullopt : std::optional<DialogBtnOpts>(dialogs.back().opts);
  }
  // Answers the dialog with a first press of Ok (true) or Left (false), through the menu.
  std::pair<bool, bool> answer(bool ok) {
    return menu->CanProcessButtonPress(ok ? ID::Ok : ID::Left, 0);
  }

  // --- The settings screen ---
  bool editing = false;
  std::string editPurpose;
  std::string editedValue;             // the value on the edited row's widget (query 1)
  std::optional<std::string> dialled;  // the value recorded by action 3
  std::vector<tpmenu::MenuAction> actions;
  std::vector<ID> navigated;
  // Answers Navigate; null: false.
  std::function<bool(ID)> onNavigate;
  int contentUpdates = 0;
  tpmenu::PageContentCfg shown;  // a copy of the page last drawn
  bool announcePages = true;     // UpdateMenuContent announces the page as the screen does
  // A settings screen drawn as well: each page drawn (with the selection) and each
  // selection go to it too. Null: none.
  std::function<void(int selected)> onDraw;
  std::function<void(int index)> onSelect;
  std::vector<std::pair<std::string, int>> selections;
  struct Infobar {
    std::string title;
    std::vector<std::string> lines;
    std::vector<float> sizes;
    int colour = 0;
    bool bkgOnly = false;
  };
  std::vector<Infobar> infobars;

  bool OnUpdateScreen(tpmenu::MenuAction action, const screens::MenuEditArgs& args) override {
    actions.push_back(action);
    switch (action) {
      case tpmenu::MenuAction::StartEdit:
        if (editing) return false;
        editing = true;
        editPurpose = menu != nullptr ? menu->MenuPageSelPurpose() : "";
        editedValue = config != nullptr ? config->UserConfigStr(editPurpose) : "";
        return true;
      case tpmenu::MenuAction::CancelEdit:
      case tpmenu::MenuAction::AcceptEdit:
        if (!editing) return false;
        editing = false;
        dialled.reset();
        return true;
      case tpmenu::MenuAction::ValueChanged:
        if (!editing) return false;
        dialled = args.Value;
        return true;
    }
    return false;
  }
  screens::MenuQueryAnswer OnQueryScreen(tpmenu::MenuQuery query,
                                         const screens::MenuQueryArg& arg) override {
    screens::MenuQueryAnswer a;
    switch (query) {
      case tpmenu::MenuQuery::IsEditing:
        a.IsEditing = editing;
        if (arg.Purpose != nullptr) *arg.Purpose = editing ? editPurpose : "";
        break;
      case tpmenu::MenuQuery::EditedValue:
        a.Text = editedValue;
        break;
      case tpmenu::MenuQuery::OnScreenSetting:
        if (editing && dialled && arg.Setting == editPurpose) {
          a.Setting = {*dialled, true};
        } else {
          a.Setting = {config != nullptr ? config->UserConfigStr(arg.Setting) : "", false};
        }
        break;
    }
    return a;
  }
  bool Navigate(ID id) override {
    navigated.push_back(id);
    return onNavigate ? onNavigate(id) : false;
  }
  void UpdateMenuContent() override {
    ++contentUpdates;
    if (menu == nullptr) return;
    const int selected = menu->MenuPageSelItem(true);
    const auto content = menu->MenuPageContent();
    if (!content || content->PageItems.empty()) return;
    shown = *content;
    if (announcePages) {
      menu->MenuPageEnterCallBack(shown.PageItems.front().PageName);
    }
    selections.emplace_back("(drawn)", selected);
    if (onDraw) onDraw(selected);
  }
  void SelectItemOnCurrentScreen(const std::string& page, int index) override {
    selections.emplace_back(page, index);
    if (onSelect) onSelect(index);
  }
  void UpdateMenuInfobar(const std::string& title, const std::vector<std::string>& lines,
                         const std::vector<float>& sizes, int colour, bool bkgOnly) override {
    infobars.push_back(Infobar{title, lines, sizes, colour, bkgOnly});
  }
  // The texts of the rows of the page last drawn.
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> out;
    for (const auto& row : shown.PageItems) out.push_back(row.Text);
    return out;
  }

  // --- Buttons, pop-ups, the snapshot ---
  std::set<ID> pressed;
  PopupShowing popup;
  tpsensor::SensorReadData data;

  bool ButtonIsPressed(ID id) override { return pressed.contains(id); }
  PopupShowing PopupScreenShowing() override { return popup; }
  void DismissCurrentPopupScreen(ID id) override {
    calls.push_back("DismissCurrentPopupScreen " + buttons::String(id));
  }
  tpsensor::SensorReadData SensorData() override { return data; }

  // --- Screens the menu opens ---
  struct Keyboard {
    std::string title;
    std::string label;
    bool alwaysValid = false;
    std::function<void(const std::string&)> submit;
    std::function<void()> cancel;
    screens::TextValidator validator;
    bool secret = false;
  };
  std::optional<Keyboard> keyboard;
  std::pair<std::string, helpers::Error> resetResult;

  void DoAboutBattery() override { calls.push_back("DoAboutBattery"); }
  void DoAboutKestle() override { calls.push_back("DoAboutKestle"); }
  void DoAboutSensorHead() override { calls.push_back("DoAboutSensorHead"); }
  void DoCalibrationStart() override { calls.push_back("DoCalibrationStart"); }
  void DoKeyboard(const std::string& title, const std::string& label, bool alwaysValid,
                  std::function<void(const std::string&)> submit, std::function<void()> cancel,
                  screens::TextValidator validator, bool secret) override {
    keyboard = Keyboard{
        title, label, alwaysValid, std::move(submit), std::move(cancel), std::move(validator),
        secret};
  }
  void DoTimezoneSelect(const std::string& query) override {
    calls.push_back("DoTimezoneSelect " + query);
  }
  void OnAnalogOutChange() override { calls.push_back("OnAnalogOutChange"); }
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override {
    calls.push_back("ResetAllAccessPtServices");
    return resetResult;
  }
  bool ResetLCDBrightness() override {
    calls.push_back("ResetLCDBrightness");
    return true;
  }
  void SetScreen(const std::string& reason, tpdisplay::ScreenMode mode) override {
    calls.push_back("SetScreen " + reason + " " + std::to_string(static_cast<int>(mode)));
  }
  void UpdateScreenTextData(tpdisplay::ScreenMode mode,
                            const std::vector<std::string>& texts) override {
    calls.push_back("UpdateScreenTextData " + std::to_string(static_cast<int>(mode)) + " " +
                    helpers::TextOf(texts));
  }
  void ShowCurrentSensorCalib() override {}

  bool called(const std::string& call) const {
    for (const auto& c : calls) {
      if (c == call) return true;
    }
    return false;
  }
};

}  // namespace menu::testing
