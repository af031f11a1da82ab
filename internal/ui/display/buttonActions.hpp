// What the display does with the button events: the click sound, waking a dimmed LCD, the
// menu engine's veto, the key events offered to the current screen, the action table by
// screen mode, long presses, auto-repeat in the settings menu, the power button's dim toggle
// and power-down, and the record of held buttons.
//
// Events: a press (held time 0), repeats while the button stays down (held time in ms, the
// first after 1 s, then every 250 ms) and a release.
//
// Threads: ButtonPressed and ButtonReleased run on the UI thread (the display's caller), and
// so does everything they call through the host. ButtonIsPressed may be called from any
// thread: the held-button record is guarded by its own mutex, which is never held while
// calling out.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "internal/debug/dbg/logger.hpp"
#include "internal/domain/buttons/buttons.hpp"
#include "internal/ui/display/brightness.hpp"
#include "internal/ui/display/screens/screener.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "vorrel/helpers/errors.hpp"

namespace display {

// What the button dispatcher needs of the display. Called on the UI thread only.
class buttonHost {
 public:
  virtual ~buttonHost() = default;

  // Screens.
  virtual tpdisplay::ScreenMode currentScreenMode() = 0;
  // The screen of a mode (the sensor summary's for a mode without one); never null in the
  // program.
  virtual screens::Screener* screen(tpdisplay::ScreenMode mode) = 0;
  // The switch itself, with no pop-up check.
  virtual void setScreen(const std::string& reason, tpdisplay::ScreenMode mode) = 0;
  // Re-shows the alerts that were dismissed; true when one is shown.
  virtual bool reshowAlerts() = 0;
  virtual void ShowConfirmDialog(const std::string& id, const std::string& message,
                                 tpdisplay::DialogBtnOpts opts,
                                 std::function<void(bool)> result) = 0;

  // Brightness: the display's reset (true when the LCD became brighter) and the state.
  virtual bool ResetLCDBrightness() = 0;
  virtual lcdBrightness& brightness() = 0;

  // Set while the power-down runs: the display then does no screen work.
  virtual bool poweringDown() = 0;
  virtual void setPoweringDown(bool on) = 0;

  virtual screens::Menuer& menu() = 0;
  virtual void StandardBeep(int count) = 0;
  virtual bool USBIsConnected() = 0;
  // The runtime's exit requests.
  virtual void Reboot() = 0;
  virtual void Shutdown() = 0;

  // Configuration and user settings.
  virtual std::string UserConfigStr(const std::string& key) = 0;
  virtual helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) = 0;
  virtual tpconfig::DisplayConfig DisplaySettings() = 0;

  // What the Ok press on the upgrade-success screen calls; empty when none was set.
  virtual std::function<void()> upgradeProgressCallback() = 0;
  // The boot loader's upgrade flag: whether it is set, and clearing it.
  virtual helpers::Result<bool> CheckUpgradeAvailable() = 0;
  virtual helpers::Error ResetUpgradeAvailable() = 0;
};

// The hold state of one button, from its press to its release.
struct btnHoldFlags {
  // The long-press action has run during this hold.
  bool longPushFlag = false;
  // The last auto-repeat step of this hold; none before the first.
  std::optional<int> holdEventCount;
};

// Where Left or Right leads from a sensor screen, and the channel the details screen starts
// at (0: leave it as it is).
struct ssss {
  tpdisplay::ScreenMode nextScrn = tpdisplay::ScreenMode::Current;
  int resetLRNavCode = 0;
};

// Auto-repeat in the settings menu starts at this held time.
inline constexpr int kAutoRepeatStartMs = 600;
// Held time per auto-repeat step: a repeat moves the selection when it gives a new step.
inline constexpr int kAutoRepeatStepMs = 150;
// Holding Pwr this long powers the unit down.
inline constexpr int kPowerDownMs = 4000;
// The target named in the "Remote Internet" check of the About page (which checks nothing).
inline constexpr const char* kRemotePingTarget = "8.8.8.8";

class dispBtnActions {
 public:
  // host must outlive the object.
  dispBtnActions(buttonHost& host, dbg::Logger& logger);
  dispBtnActions(const dispBtnActions&) = delete;
  dispBtnActions& operator=(const dispBtnActions&) = delete;

  // A press (ms 0) or a repeat (ms: held so far).
  void ButtonPressed(buttons::ID id, int ms);
  void ButtonReleased(buttons::ID id);
  // True from a button's first press event to its release. Any thread.
  bool ButtonIsPressed(buttons::ID id) const;

  // A short or long press: offered to the current screen, then the power toggle, long-press
  // actions or the action table. True when handled.
  bool handleAction(buttons::ID id, bool longPress);
  // A repeat: power-down, auto-repeat in the settings menu, the long press. True when an
  // action ran and was handled.
  bool handleActionRepeat(buttons::ID id, int ms);
  // Switches "dLoggingOn" and tells the user in a dialog.
  void toggleLogging();

 private:
  bool handleLongPress(buttons::ID id);
  void powerButtonPress();
  // The action table by screen mode (navigation buttons only). True when the mode takes
  // the button.
  bool handleTableAction(buttons::ID id);
  btnHoldFlags& flags(buttons::ID id) { return btnFlags_[id]; }

  buttonHost& host_;
  dbg::Logger& logger_;
  std::map<buttons::ID, btnHoldFlags> btnFlags_;
  // A power-down was refused during this Pwr hold: not asked again until release.
  bool pwrBtnCantReboot_ = false;

  mutable std::mutex pressedM_;  // guards pressedButtons_
  std::set<buttons::ID> pressedButtons_;
};

// Where Left or Right leads from a sensor screen (modes 3 and 4); none for anything else.
std::optional<ssss> LRNavigation(tpdisplay::ScreenMode mode, buttons::ID id);

}  // namespace display
