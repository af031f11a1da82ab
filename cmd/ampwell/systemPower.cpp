/*
 * Switches the board between its two applications. SensorPower writes an enable or disable word
 * into two attribute files, and SystemPower combines sensor power, the LCD backlight and a
 * systemctl start run through the command runner. Starting lumbra turns the sensor head on with
 * the backlight at kLumbraBacklight; starting ostlune turns it off with the backlight at 0. Each
 * start attempts all three steps even when an earlier one fails, and joins their errors.
 */
#include "cmd/ampwell/systemPower.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "internal/hal/halDevicefile/halDevicefile.hpp"
#include "vorrel/helpers/osError.hpp"

namespace ampwell {
namespace {

constexpr int kLumbraBacklight = 128;

// Replaces the attribute file's content with the text; a missing file is an error (the
// kernel provides it; it is never created here).
helpers::Error writeWhole(const std::string& path, std::string_view text) {
  return halDevicefile::DeviceFile(path).WriteStr(text);
}

}  // namespace

// A value outside the enum falls back to its number as text.
std::string String(Application app) {
  switch (app) {
    case Application::Lumbra:
      return "lumbra";
    case Application::Ostlune:
      return "ostlune";
  }
  return std::to_string(static_cast<int>(app));
}

SensorPower::SensorPower(std::string head12vFile, std::string supplyEnableFile)
    : head12vFile_(std::move(head12vFile)), supplyEnableFile_(std::move(supplyEnableFile)) {
}

helpers::Error SensorPower::On() const {
  return helpers::Wrap(SetState(kEnabled), "sensor head power on error");
}

helpers::Error SensorPower::Off() const {
  return helpers::Wrap(SetState(kDisabled), "sensor head power off error");
}

// Any word but kEnabled or kDisabled is refused before anything is written. The 12V file is
// written first, and when that write fails the VddEn file is not touched.
helpers::Error SensorPower::SetState(std::string_view word) const {
  if (word != kEnabled && word != kDisabled) {
    return helpers::Errorf("invalid state: {}", word);
  }
  if (auto err = writeWhole(head12vFile_, word)) {
    return helpers::Wrapf(err, "sensor head 12V {} error", word);
  }
  return helpers::Wrapf(writeWhole(supplyEnableFile_, word), "sensor head VddEn {} error", word);
}

SystemPower::SystemPower(platform::CommandRunner& runner, SensorPower sensorPower,
                         halLCD::BrightnessController backlight)
    : runner_(runner), sensorPower_(std::move(sensorPower)), backlight_(std::move(backlight)) {
}

helpers::Error SystemPower::StartApplication(Application app) const {
  switch (app) {
    case Application::Lumbra:
      return startLumbraApplication();
    case Application::Ostlune:
      return startOstlune();
  }
  // Reached only for a value outside the enum.
  return helpers::Errorf("unknown application: {}", static_cast<int>(app));
}

helpers::Error SystemPower::startLumbraApplication() const {
  // Elements of a braced list are evaluated left to right, so sensor power, then the backlight,
  // then the unit start each run whatever the earlier ones returned.
  const std::vector<helpers::Error> errs = {sensorPower_.On(), SetBacklight(kLumbraBacklight),
                                            startUnit("lumbra.service")};
  return helpers::Wrap(helpers::Join(errs), "failed to start lumbra application");
}

helpers::Error SystemPower::startOstlune() const {
  const std::vector<helpers::Error> errs = {sensorPower_.Off(), SetBacklight(0),
                                            startUnit("ostlune.service")};
  return helpers::Wrap(helpers::Join(errs), "failed to start battery calibration");
}

helpers::Error SystemPower::startUnit(std::string_view unit) const {
  // systemctl waits until the unit is up; the caller runs this off the main loop.
  return runner_.Run(platform::Command{{"systemctl", "start", std::string(unit)}, std::nullopt})
      .err;
}

}  // namespace ampwell
