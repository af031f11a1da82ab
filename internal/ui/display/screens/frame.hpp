// The frame of every screen: an optional top bar, a background colour, the screen's own
// content, the shared confirm dialog over it, and an optional bottom bar. The frame also
// refreshes the bars it shows (clock, date, logging icon, location) and runs the confirm
// dialog.
//
// UI thread only (and the display's other callers, which the display serialises); nothing
// here takes a lock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/debug/dbg/logger.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

namespace screens {

class ScreenUpdater;

// What a screen is built with.
struct FrameOptions {
  tpdisplay::ScreenMode mode = tpdisplay::ScreenMode::Current;
  bool hasTopBar = false;
  bool hasBotBar = false;
  int bkgColour = 0;  // theme colour number of the background; 0: none
};

class Lcdcontainer {
 public:
  // The screen's content; null: the screen has no container.
  using Builder = std::function<toolkit::ContainerPtr()>;

  Lcdcontainer() = default;
  Lcdcontainer(const Lcdcontainer&) = delete;
  Lcdcontainer& operator=(const Lcdcontainer&) = delete;

  // Stores what the screen is built with and builds its tree: the builder's content framed
  // by background, bars and the confirm dialog. dataCommon may be null (no bars, no
  // dialog).
  void init(dbg::Logger& logger, ScnDataCommon* dataCommon, const FrameOptions& options,
            ScreenUpdater& screen, const Builder& builder, const ScnIntfCommon& services);

  // The whole screen; null when the builder gave no content.
  toolkit::ContainerPtr c;
  tpdisplay::ScreenMode ScrnMode = tpdisplay::ScreenMode::Current;
  ScreenUpdater* scrnUpdate = nullptr;

  // The frame's periodic refresh: the clock and date at a minute change (screens with the
  // top bar) and the bottom bar's drawn flag.
  void BackgroundUpdateQuery();
  // A user setting changed: clock, date and logging icon (top bar), location (bottom bar).
  void UpdateUserConfigItems(const std::string& key);

  // The shared confirm dialog. A second dialog cancels the first (its callback gets false).
  void ShowConfirmDialogOverlay(const std::string& id, const std::string& message,
                                tpdisplay::DialogBtnOpts opts, std::function<void(bool)> result);
  // Closes the dialog showing when it is the one named; its callback gets false.
  void CloseConfirmDialog(const std::string& id);

  dbg::Logger& logger() const { return *logger_; }
  const ScnIntfCommon& intfCommon() const { return intfCommon_; }
  ScnDataCommon* dataCommon() const { return dataCommon_; }
  bool hasTopBar() const { return hasTopBar_; }
  bool hasBotBar() const { return hasBotBar_; }
  int bkgColour() const { return bkgColour_; }
  const std::shared_ptr<toolkit::Rectangle>& bkgRect() const { return bkgRect_; }
  int lastClockMinute() const { return lastClockMinute_; }

 private:
  toolkit::ContainerPtr getFittedContainer(const toolkit::ContainerPtr& content);
  void onDialogResult(bool result);

  dbg::Logger* logger_ = nullptr;
  ScnIntfCommon intfCommon_;
  ScnDataCommon* dataCommon_ = nullptr;
  bool hasTopBar_ = false;
  bool hasBotBar_ = false;
  int lastClockMinute_ = -1;
  int bkgColour_ = 0;
  std::shared_ptr<toolkit::Rectangle> bkgRect_;
};

// The line under an information screen's text: a spacer 10 high and "Press any button to
// <verb>..." in a centred white label of size 13 that fills its row.
struct PressAnyButton {
  toolkit::ContainerPtr spacer;
  std::shared_ptr<flexlabel::FlexLabel> label;
};
PressAnyButton pressAnyButtonTo(const std::string& verb);

}  // namespace screens
