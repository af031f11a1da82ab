// The device services the display reaches, as the small interfaces it uses (the bundle the
// builder fills with them, Device, is declared with the display). The builder adapts the real
// objects (the sensor manager, the sound, the USB state, the LCD, the storage, the clean-exit
// marker, the runtime's exit requests, data control's analogue output, net comms' hot-spot
// services); tests hand in fakes.
//
// The providers must outlive the display. Their calls run on the display's thread (the UI
// thread); each provider takes care of its own locking.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "internal/dataControl/tpdataControl/tpdataControl.hpp"
#include "internal/hal/halLCD/bgr565.hpp"
#include "internal/hal/halLCD/encode.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/brightness.hpp"
#include "internal/ui/display/screens/aboutBattery.hpp"
#include "internal/ui/display/screens/aboutKestle.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/sound/patternType.hpp"
#include "vorrel/helpers/errors.hpp"

namespace display {

// The LCD's picture.
class lcdUpdater {
 public:
  virtual ~lcdUpdater() = default;
  // Draws the image (null: none to draw) and answers the encoded copy when one was made.
  virtual std::optional<halLCD::Encoded> UpdateLCD(const halLCD::Image* image, bool wantPNG) = 0;
};

// Whether a USB host is attached.
class USBer {
 public:
  virtual ~USBer() = default;
  virtual bool IsConnected() = 0;
};

// The sensor manager's zero-calibration states, by the sensor manager's own numbers
// (sensor::ZeroCalibrationState).
enum class ZeroCalibState : int {
  Idle = 0,
  RequestPending = 1,
  Requested = 2,
  InProgress = 3,
  Complete = 4,
};

// The sensor manager: the snapshot and the zero calibration.
class Sensorer {
 public:
  virtual ~Sensorer() = default;
  // The latest snapshot and whether the head changed; consume clears the change flags.
  virtual std::pair<tpsensor::SensorReadData, bool> UpdatedData(bool consume) = 0;
  // Asks the head for a zero calibration; false when it cannot start (no head connected).
  virtual bool StartZeroCalibration() = 0;
  // The zero-calibration state as a poller sees it: every state from Requested on at least
  // once, in order.
  virtual ZeroCalibState CheckZeroCalibration() = 0;
};

// Data control's analogue output: the result of its last pass.
class analogOutputter {
 public:
  virtual ~analogOutputter() = default;
  virtual tpdataControl::AnalogOutputResult AnalogOutputError() const = 0;
};

// Forwards to data control (dataControl::DataControl).
template <typename D>
class AnalogOutputterFor final : public analogOutputter {
 public:
  explicit AnalogOutputterFor(const D& d) : d_(d) {}
  tpdataControl::AnalogOutputResult AnalogOutputError() const override {
    return d_.AnalogOutputError();
  }

 private:
  const D& d_;
};

// Net comms' hot-spot services.
class wifiReseter {
 public:
  virtual ~wifiReseter() = default;
  // Resets the hot-spot and its services; the step that failed and its error, both empty
  // when all went well.
  virtual std::pair<std::string, helpers::Error> ResetAllAccessPtServices() = 0;
};

// The AQI calculator's feed: every snapshot, on every tick.
class AQIUpdater {
 public:
  virtual ~AQIUpdater() = default;
  virtual void Update(const tpsensor::SensorReadData& snapshot) = 0;
};

// The buzzer as the display uses it.
class Sounder : public chirpSounder {
 public:
  virtual void SetVolume(unsigned level) = 0;
  virtual void StandardBeep(int count) = 0;
};

// The clean-exit marker's screen number.
class screenNumberer {
 public:
  virtual ~screenNumberer() = default;
  virtual helpers::Error SetScreenNumber(int screen) = 0;
};

// The runtime's exit requests.
class exiter {
 public:
  virtual ~exiter() = default;
  virtual void Reboot() = 0;
  virtual void Shutdown() = 0;
};

}  // namespace display
