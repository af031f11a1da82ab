// The base screens: Screen gives every Screener and ScreenUpdater method its default around
// the screen's frame; InfoScreenBase is the base of the static information screens and
// sensorBaseScreen of the sensor screens. A concrete screen builds itself in its
// constructor (build) and overrides what it does differently.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/ui/display/screens/frame.hpp"
#include "internal/ui/display/screens/screener.hpp"
#include "internal/ui/display/screens/screenparse/screenparse.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace screens {

// What every screen is built from: the logger, the shared bars and dialog (null in tests
// that need none) and the services.
struct ScreenDeps {
  dbg::Logger& logger;
  ScnDataCommon* dataCommon = nullptr;
  ScnIntfCommon services{};
};

class Screen : public Screener, public ScreenUpdater {
 public:
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // --- Screener ---
  toolkit::ContainerPtr Container() override { return frame_.c; }
  ScreenUpdater& Updater() override { return *this; }
  tpdisplay::ScreenMode Mode() const override { return frame_.ScrnMode; }
  bool OnPress(const KeyEvent&) override { return false; }
  bool OnLongPress(const KeyEvent&) override { return false; }
  void SetMenuInfoBarLabel(const std::string&, const std::vector<std::string>&,
                           const std::vector<float>&, int, bool) override {}
  void ShowConfirmDialogOverlay(const std::string& id, const std::string& message,
                                tpdisplay::DialogBtnOpts opts,
                                std::function<void(bool)> result) override {
    frame_.ShowConfirmDialogOverlay(id, message, opts, std::move(result));
  }
  void CloseConfirmDialog(const std::string& id) override { frame_.CloseConfirmDialog(id); }

  // --- ScreenUpdater ---
  void Update() override { frame_.BackgroundUpdateQuery(); }
  helpers::Error OnScreenChange(bool) override { return {}; }
  void UpdateUserConfigItems(const std::string& key) override { frame_.UpdateUserConfigItems(key); }
  tpdisplay::ScreenMode UpdateSensorData(bool, const tpdisplay::SensorDisplayData&) override {
    return tpdisplay::ScreenMode::Current;
  }
  void UpdateTextData(const std::vector<std::string>&) override {}
  bool ShowNextSensor(bool) override { return true; }
  bool SupportsLRNavigation() override { return true; }
  void ResetLRNavigation(int) override {}
  std::string ScreenNameExtn() override { return ""; }
  std::string SensorHealthStr() override { return ""; }
  helpers::Error UpdateMenuPageContent(std::shared_ptr<const tpmenu::PageContentCfg>,
                                       int) override {
    return {};
  }
  void SelectListItem(int) override {}
  bool UpdateMenuScrn(tpmenu::MenuAction, const MenuEditArgs&) override { return false; }
  MenuQueryAnswer QueryMenuScrn(tpmenu::MenuQuery, const MenuQueryArg&) override { return {}; }
  void UpdtUpgradeProgress(const tpupgrade::UpgradeProgress&) override {}
  void DoGatewayPing(const std::string&, const std::string&) override {}
  // {"Generic": {"Title": <the mode's name>}}.
  std::string ScreenAsObject() override;

  Lcdcontainer& frame() { return frame_; }
  const Lcdcontainer& frame() const { return frame_; }

 protected:
  Screen() = default;
  // Builds the frame around the builder's content (call from the concrete constructor).
  void build(const ScreenDeps& deps, const FrameOptions& options,
             const Lcdcontainer::Builder& builder);

  const ScnIntfCommon& services() const { return frame_.intfCommon(); }
  configer* config() const { return frame_.intfCommon().Config; }
  dbg::Logger& logger() const { return frame_.logger(); }
  // The clock of the shared data; the system clock without one.
  const platform::Clock& clock() const;
  // The user's number text: LocaliseNum when there is a configuration, the text itself
  // otherwise.
  std::string localise(const std::string& number) const;

  // When the screen last refreshed what it throttles (sensor details and AQI).
  helpers::Time lastUpdated{};
  // Whether the throttled refresh is due: more than the display's SensorValueUpdateInterval
  // (1 s without a configuration) since lastUpdated, or the wall clock set back before it
  // (which would otherwise hold the page until the clock caught up).
  bool throttledRefreshDue() const;

 private:
  Lcdcontainer frame_;
};

// The "ScreenObject: " line of a screen description, or "" when it cannot be encoded.
std::string ScreenObjectLine(const screenparse::Screen& screen);

// The static information screens.
class InfoScreenBase : public Screen {
 public:
  // When active: the frame's user-setting refresh.
  helpers::Error OnScreenChange(bool active) override;
};

// The three sensor screens: the data last handed over.
class sensorBaseScreen : public Screen {
 public:
  // When active: the frame's user-setting refresh (the bars' clock, logging icon and
  // location).
  helpers::Error OnScreenChange(bool active) override;
  // Stores the data; Summary when this screen is shown and the data carries a head error,
  // else Current. The page shows the data at its next refresh.
  tpdisplay::ScreenMode UpdateSensorData(bool current,
                                         const tpdisplay::SensorDisplayData& data) override;

 protected:
  tpdisplay::SensorDisplayData currentSensorData;
};

}  // namespace screens
