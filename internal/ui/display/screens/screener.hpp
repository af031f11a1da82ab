// How the display drives a screen: Screener is what it holds for each screen mode,
// ScreenUpdater the screen's own behaviour. Every screen of the program implements both
// through the base screens (baseScreens.hpp), which give every method its default.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/buttons/buttons.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "internal/ui/toolkit/toolkit.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"
#include "vorrel/helpers/errors.hpp"

namespace screens {

// A button as a screen sees it: its key name, "Up", "Down", "Left", "Right" or "KP_Enter"
// (for Ok).
struct KeyEvent {
  std::string Name;
};

inline constexpr const char* kKeyUp = "Up";
inline constexpr const char* kKeyDown = "Down";
inline constexpr const char* kKeyLeft = "Left";
inline constexpr const char* kKeyRight = "Right";
inline constexpr const char* kKeyOk = "KP_Enter";

// The key name of a button: Up "Up", Right "Right", Down "Down", Left "Left", Ok
// "KP_Enter"; none for Pwr and every other identifier.
std::optional<std::string_view> KeyNameFor(buttons::ID id);

class ScreenUpdater {
 public:
  virtual ~ScreenUpdater() = default;

  // Periodic refresh at every UI tick.
  virtual void Update() = 0;
  // True for the screen that becomes current, false for the one that is left.
  virtual helpers::Error OnScreenChange(bool active) = 0;
  // A user setting changed.
  virtual void UpdateUserConfigItems(const std::string& key) = 0;
  // A new sensor snapshot, handed to every screen (current: this one is shown). The result
  // is a mode to switch to, Current to stay.
  virtual tpdisplay::ScreenMode UpdateSensorData(bool current,
                                                 const tpdisplay::SensorDisplayData& data) = 0;
  // Texts pushed by the display (the splash screen's logging line, a network name).
  virtual void UpdateTextData(const std::vector<std::string>& texts) = 0;
  // Pages to the next (forward) or previous channel. True when the page did not move (the
  // first or last channel was already shown, or there is nothing to page): the display then
  // leaves for a neighbouring screen. Screens without channels answer true.
  virtual bool ShowNextSensor(bool forward) = 0;
  // Whether Left and Right page between channels on this screen.
  virtual bool SupportsLRNavigation() = 0;
  virtual void ResetLRNavigation(int index) = 0;
  // Suffix of the screen's name in logs.
  virtual std::string ScreenNameExtn() = 0;
  // The head's health text.
  virtual std::string SensorHealthStr() = 0;

  // The menu engine's channel to the menu screen. The page's rows are the menu's own (see
  // Menuer::MenuPageContent).
  virtual helpers::Error UpdateMenuPageContent(
      std::shared_ptr<const tpmenu::PageContentCfg> content, int selected) = 0;
  virtual void SelectListItem(int index) = 0;
  virtual bool UpdateMenuScrn(tpmenu::MenuAction action, const MenuEditArgs& args) = 0;
  virtual MenuQueryAnswer QueryMenuScrn(tpmenu::MenuQuery query, const MenuQueryArg& arg) = 0;

  // Installer progress for the upgrade screens.
  virtual void UpdtUpgradeProgress(const tpupgrade::UpgradeProgress& progress) = 0;
  virtual void DoGatewayPing(const std::string& a, const std::string& b) = 0;
  // The screen as "ScreenObject: " and its JSON description; empty when it cannot be written.
  virtual std::string ScreenAsObject() = 0;
};

class Screener {
 public:
  virtual ~Screener() = default;

  // The whole screen, what the display renders; null when the screen has no content.
  virtual toolkit::ContainerPtr Container() = 0;
  virtual ScreenUpdater& Updater() = 0;
  virtual tpdisplay::ScreenMode Mode() const = 0;
  // A button press or long press; true when the screen used it.
  virtual bool OnPress(const KeyEvent& key) = 0;
  virtual bool OnLongPress(const KeyEvent& key) = 0;
  // The menu screen shows these lines in its info bar; other screens ignore them.
  virtual void SetMenuInfoBarLabel(const std::string& title, const std::vector<std::string>& lines,
                                   const std::vector<float>& sizes, int colour, bool flag) = 0;
  // The shared confirm dialog (frame.hpp).
  virtual void ShowConfirmDialogOverlay(const std::string& id, const std::string& message,
                                        tpdisplay::DialogBtnOpts opts,
                                        std::function<void(bool)> result) = 0;
  virtual void CloseConfirmDialog(const std::string& id) = 0;
};

}  // namespace screens
