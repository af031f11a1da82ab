// What every screen shares: the top bar (clock, status icons, battery, Wi-Fi), the bottom
// bar (location and date, or the alarm hint), the confirm dialog overlay and the services.
// The display makes one ScnDataCommon before any screen and hands it to every screen; the
// same bar and overlay widgets then sit in the tree of every screen that shows them, and
// only the current screen is drawn.
//
// UI thread only; nothing here takes a lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "internal/hal/halPower/tphalpower/tphalpower.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/display/screens/widgets/battery/battery.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/display/screens/widgets/wifi/wifi.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace screens {

// The status bar at the top of the sensor screens and pop-ups.
struct bkgndTopContainer {
  toolkit::ContainerPtr container;
  std::shared_ptr<toolkit::Label> clock;
  std::shared_ptr<flexlabel::FlexLabel> battLabel;
  std::shared_ptr<battery::Indicator> batteryIndicator;
  std::shared_ptr<wifi::Indicator> wifiIndicator;
  // The four status icons: LogEnabled, Bell, BellSilenced and USB.
  std::map<images::IconID, std::shared_ptr<toolkit::Icon>> icon;
};

// The bar at the bottom of the sensor screens.
struct bkgndBotContainer {
  toolkit::ContainerPtr container;
  std::shared_ptr<toolkit::Label> locationLabel;
  std::shared_ptr<toolkit::Label> dateLabel;
  std::shared_ptr<flexlabel::FlexLabel> alertLabel;
  bool drawn = false;  // drawn since it last changed

  // True when the bar had not been drawn since it changed; it counts as drawn afterwards.
  bool update();
};

// The one confirm dialog of the program: a white box with a message and a hint, over the
// whole screen, hidden until a screen shows it.
struct confirmDialog {
  toolkit::ContainerPtr overlay;
  std::shared_ptr<toolkit::Rectangle> rect;
  std::shared_ptr<toolkit::Label> message;
  std::shared_ptr<toolkit::Label> hint;
  std::string id;                      // the dialog showing (or last shown)
  std::function<void(bool)> callback;  // its result callback
};

// The user's unit text for a kind of reading: the "dUnitsGas" setting for gases, "dUnitsPM"
// for particulates, empty for anything else.
struct UnitText {
  tpsensor::SensorType SensorType = tpsensor::SensorType::Unknown;
  configer* Config = nullptr;

  std::string String() const;
};

class ScnDataCommon {
 public:
  // Builds the top bar, then the bottom bar; the clock gives "now" to the clock and date.
  explicit ScnDataCommon(const ScnIntfCommon& deps,
                         const platform::Clock& clock = platform::DefaultClock());

  bkgndTopContainer& getBkgndTop() { return top_; }
  bkgndBotContainer& getBkgndBot() { return bot_; }
  const ScnIntfCommon& Deps() const { return deps_; }
  const platform::Clock& Clock() const { return clock_; }
  // The confirm dialog overlay, built on first use.
  confirmDialog& ConfirmDialog();
  // Whether the overlay has been built.
  bool HasConfirmDialog() const { return dialog_.overlay != nullptr; }

  // Shows or hides one of the four status icons; any other icon is ignored.
  void ShowTopbarIcon(images::IconID id, bool show);
  // Switches the bottom bar between location and date and the alarm hint.
  void ShowAlertFooter(bool show);
  // Battery text, colour and indicator from a power status (nothing when the gauge is off).
  void SetBatteryState(const tphalpower::PowerStatus& status);
  // The Wi-Fi indicator's state: the three callbacks of the station's status query.
  void WifiConnected(double rssi);
  void WifiNoInternet();
  void WifiDisconnected();

  // The frame's refreshes of the bars (screen frame, frame.hpp).
  void refreshClockAndDate();
  void refreshLoggingIcon();
  void refreshLocation();

 private:
  ScnIntfCommon deps_;
  const platform::Clock& clock_;
  bkgndTopContainer top_;
  bkgndBotContainer bot_;
  confirmDialog dialog_;
};

// The theme colour of the number, white when the table has none.
toolkit::Color ThemeColour(int number);
// A picture of the program as a toolkit resource.
toolkit::ResourcePtr ToResource(const images::Resource& picture);
// Shows or hides the object; nothing when it already is so.
void SetVisible(toolkit::CanvasObject& object, bool visible);

}  // namespace screens
