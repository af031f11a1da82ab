/*
 * Frames each screen's content and runs the shared confirm dialog for it. init stores the options
 * and, when the builder gives content, calls getFittedContainer. That method stacks the
 * background, the content and the shared overlay, and puts the shared bars around them. Because
 * the dialog state lives in the shared ScnDataCommon, any frame can cancel, close or answer a
 * dialog another frame opened. Results come back through the menu service's handler into
 * onDialogResult, which hides the overlay and calls the stored callback.
 */
#include "internal/ui/display/screens/frame.hpp"

#include <chrono>
#include <utility>

#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/screener.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace screens {

namespace {

// The minute of the hour (0-59) of the instant in the application's local zone.
int localMinute(helpers::Time t) {
  // The zone offset is added before flooring so the minute is the local one. A negative remainder
  // is moved into range: -1 % 60 is -1, which becomes 59.
  const auto offset = helpers::LocalZone().Lookup(t).offset;
  const auto local = std::chrono::floor<std::chrono::minutes>(t.time_since_epoch() + offset);
  const auto minute = local.count() % 60;
  return static_cast<int>(minute < 0 ? minute + 60 : minute);
}

}  // namespace

void Lcdcontainer::init(dbg::Logger& logger, ScnDataCommon* dataCommon, const FrameOptions& options,
                        ScreenUpdater& screen, const Builder& builder,
                        const ScnIntfCommon& services) {
  ScrnMode = options.mode;
  scrnUpdate = &screen;
  logger_ = &logger;
  intfCommon_ = services;
  dataCommon_ = dataCommon;
  hasTopBar_ = options.hasTopBar;
  hasBotBar_ = options.hasBotBar;
  // -1 never equals a real minute, so the first BackgroundUpdateQuery always refreshes the clock.
  lastClockMinute_ = -1;
  // With no builder or null content, c stays null and no background is made; the fields set above
  // still hold.
  toolkit::ContainerPtr content = builder ? builder() : nullptr;
  if (!content) {
    return;
  }
  bkgColour_ = options.bkgColour;
  c = getFittedContainer(content);
}

// Stack order is background, then content, then the overlay last so it draws on top. Calling
// ConfirmDialog here builds the shared overlay if this is the first frame.
toolkit::ContainerPtr Lcdcontainer::getFittedContainer(const toolkit::ContainerPtr& content) {
  std::vector<toolkit::Object> stack;
  if (bkgColour_ != 0) {
    bkgRect_ = toolkit::NewRectangle(ThemeColour(bkgColour_));
    stack.push_back(bkgRect_);
  }
  stack.push_back(content);
  if (dataCommon_ != nullptr) {
    stack.push_back(dataCommon_->ConfirmDialog().overlay);
  }
  toolkit::Object top;
  toolkit::Object bottom;
  if (dataCommon_ != nullptr && hasTopBar_) {
    top = dataCommon_->getBkgndTop().container;
  }
  if (dataCommon_ != nullptr && hasBotBar_) {
    bottom = dataCommon_->getBkgndBot().container;
  }
  // A bar is added only when there is a dataCommon and the option asks for it; the border's left
  // and right slots stay empty.
  return toolkit::NewBorder(top, bottom, nullptr, nullptr, {toolkit::NewStack(std::move(stack))});
}

void Lcdcontainer::BackgroundUpdateQuery() {
  if (dataCommon_ == nullptr) {
    return;
  }
  if (hasTopBar_) {
    // Only the minute is compared: going from 22:13:20 to 22:13:50 refreshes nothing, and 22:14:10
    // refreshes.
    const int minute = localMinute(dataCommon_->Clock().Now());
    if (minute != lastClockMinute_) {
      lastClockMinute_ = minute;
      dataCommon_->refreshClockAndDate();
    }
  }
  if (hasBotBar_) {
    // The result is discarded; the call only marks the bottom bar drawn.
    dataCommon_->getBkgndBot().update();
  }
}

// The key is ignored, so every call refreshes all the items of the bars this frame shows.
void Lcdcontainer::UpdateUserConfigItems(const std::string& /*key*/) {
  if (dataCommon_ == nullptr) {
    return;
  }
  if (hasTopBar_) {
    dataCommon_->refreshClockAndDate();
    dataCommon_->refreshLoggingIcon();
  }
  if (hasBotBar_) {
    dataCommon_->refreshLocation();
  }
}

void Lcdcontainer::ShowConfirmDialogOverlay(const std::string& id, const std::string& message,
                                            tpdisplay::DialogBtnOpts opts,
                                            std::function<void(bool)> result) {
  if (dataCommon_ == nullptr || !dataCommon_->HasConfirmDialog()) {
    logger().Error("PROGRAMMER ERROR ShowConfirmDialogOverlay() called with no confirmDialog():",
                   id);
    // A dialog nobody saw must not confirm anything (it guards clears and power-off).
    if (result) {
      result(false);
    }
    return;
  }
  confirmDialog& dialog = dataCommon_->ConfirmDialog();
  // The previous callback gets false before the new id and callback are stored.
  if (dialog.overlay->Visible()) {
    logger().Warning(
        "ShowConfirmDialogOverlay() called when already open. Cancelling previous dialog.");
    if (dialog.callback) {
      // Taken out first: the callback may open another dialog.
      auto previous = std::move(dialog.callback);
      dialog.callback = nullptr;
      previous(false);
    }
  }
  dialog.id = id;
  dialog.callback = std::move(result);
  if (intfCommon_.Menu != nullptr) {
    // The menu's handler captures this frame and sends the answer to onDialogResult.
    intfCommon_.Menu->SetConfirmDialogShowing(message, opts, [this](bool r) { onDialogResult(r); });
  }
  dialog.message->SetText(message);
  // The hint is shown first and hidden only for NoHint. Any unlisted option value keeps the hint's
  // previous text, as the tests show with value 9.
  dialog.hint->Show();
  switch (opts) {
    case tpdisplay::DialogBtnOpts::NoHint:
      dialog.hint->Hide();
      break;
    case tpdisplay::DialogBtnOpts::PressOk:
    case tpdisplay::DialogBtnOpts::CancelOrConfirm:
      dialog.hint->SetText(std::string(tpdisplay::HintText(opts)));
      break;
    default:
      break;  // the hint keeps its text
  }
  dialog.overlay->Show();
  dialog.overlay->Refresh();
}

// The overlay is hidden before the callback runs, so a dialog the callback opens stays visible.
// This is reached only through the handler given after ShowConfirmDialogOverlay's null check.
void Lcdcontainer::onDialogResult(bool result) {
  confirmDialog& dialog = dataCommon_->ConfirmDialog();
  if (dialog.overlay->Visible()) {
    dialog.overlay->Hide();
  }
  if (dialog.callback) {
    // A copy: the callback may show another dialog, which replaces the stored one.
    auto callback = dialog.callback;
    callback(result);
  }
}

// Acts only when the named dialog is showing. It hides the overlay, tells the menu, and gives the
// callback false.
void Lcdcontainer::CloseConfirmDialog(const std::string& id) {
  if (dataCommon_ == nullptr || !dataCommon_->HasConfirmDialog()) {
    return;
  }
  confirmDialog& dialog = dataCommon_->ConfirmDialog();
  if (!dialog.overlay->Visible() || dialog.id != id) {
    return;
  }
  dialog.overlay->Hide();
  if (intfCommon_.Menu != nullptr) {
    intfCommon_.Menu->ConfirmDialogClosed();
  }
  if (dialog.callback) {
    auto callback = dialog.callback;
    callback(false);
  }
}

// Returns a 0x10 spacer and the filled label.
PressAnyButton pressAnyButtonTo(const std::string& verb) {
  return PressAnyButton{
      layouts::NewSizedItem(nullptr, 0, 10),
      flexlabel::NewFlexLabel(
          "Press any button to " + verb + "...",
          {flexlabel::WithFontSize(13), flexlabel::WithAligment(toolkit::TextAlign::Center),
           flexlabel::WithFontColour(QColor(Qt::white)),
           flexlabel::WithFillMode(flexlabel::FillMode::FillSpace)})};
}

}  // namespace screens
