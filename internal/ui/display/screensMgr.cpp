// The screen manager's tick: the snapshot for the screens, the alerts, the zero-calibration
// watch and the span info bar, the battery, the Wi-Fi result and indicator, the USB icon,
// then a pop-up or the current screen's update.
#include "internal/ui/display/display.hpp"

namespace display {

namespace {

using M = tpdisplay::ScreenMode;

}  // namespace

// UpdatedData(true) also reports whether the head changed, which resets the LCD brightness. The
// channels are then put in display order by the configured spec rows.
tpsensor::SensorReadData Display::SensorData() {
  auto [snapshot, headChanged] = d_.device.sensor.UpdatedData(true);
  if (headChanged) {
    ResetLCDBrightness();
  }
  SortForDisplay(snapshot, d_.config.SensorSettings().Specs);
  return snapshot;
}

void Display::update() {
  // Once powering down, the tick does nothing at all, not even the battery or Wi-Fi updates.
  if (poweringDown_) {
    return;
  }
  updateSensorDisplays();
  alerts_.updateBatteryDisplay();
  // While the connecting screen is shown, success without error goes to the success screen, and
  // any error or an unsuccessful result is logged and goes to the fail screen. Any other result
  // keeps the connecting screen for the next tick.
  if (store_.currentScreenMode() == M::WiFiConnecting) {
    const auto [result, err] = d_.device.wifi.ReconfigurationResult();
    if (!err && result == wifi::ConnectionResult::Successful) {
      SetScreen("wifi", M::WifiSuccess);
    } else if (err || result == wifi::ConnectionResult::Unsuccessful) {
      d_.logger.Info("wifi connection failed: err:", err, "status:", wifi::String(result));
      SetScreen("wifi", M::WiFiFail);
    }
  }
  // The callbacks pass the connection state, and the rssi when connected, on to commonData_ for
  // the top bar.
  d_.device.wifi.UpdateStatus([this] { commonData_.WifiDisconnected(); },
                              [this] { commonData_.WifiNoInternet(); },
                              [this](double rssi) { commonData_.WifiConnected(rssi); });
  commonData_.ShowTopbarIcon(images::IconID::USB, d_.device.usb.IsConnected());
  const M popup = popups_.checkForPopup();
  // A pending pop-up takes the screen and skips the current screen's Update for this tick.
  if (popup != M::Current) {
    SetScreen("checkForPopup", popup);
  } else if (screens::Screener* s = store_.screen(store_.currentScreenMode())) {
    s->Updater().Update();
  }
}

void Display::updateSensorDisplays() {
  const tpsensor::SensorReadData snapshot = SensorData();
  const SnapshotChange change = snapshots_.curSensorData(snapshot);
  // The AQI feed gets every snapshot, even one that brought nothing new.
  d_.device.aqiFeed.Update(snapshot);
  // Without a change, no screen is asked and no alarm, calibration or info-bar check runs.
  if (!change.Changed) {
    return;
  }
  const tpdisplay::SensorDisplayData disp = snapshots_.sensorDisplayData(snapshot, change.NewConc);
  M next = M::Current;
  const M current = store_.currentScreenMode();
  // Every listed screen is asked, not only the current one. When several ask for a mode, the last
  // one in the list wins.
  for (M mode : store_.screenList()) {
    const M asked = store_.screen(mode)->Updater().UpdateSensorData(mode == current, disp);
    if (asked != M::Current) {
      next = asked;
    }
  }
  if (next != M::Current) {
    SetScreen("updtSensDisp", next);
  }
  // A snapshot with an error keeps the last valid data and skips the alarm check; only the channel
  // alerts are processed.
  if (!snapshot.Err) {
    snapshots_.setLastValid(disp, snapshot);
    alerts_.checkForAlarms(disp, snapshot);
  } else {
    alerts_.alerts().processChannelAlerts(snapshot);
  }
  checkForZeroCalibration();
  if (change.NewConc) {
    setSpanCalibrationInfoBar(disp);
  }
}

}  // namespace display
