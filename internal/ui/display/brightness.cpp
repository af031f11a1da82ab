#include "internal/ui/display/brightness.hpp"

#include <algorithm>
#include <string>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "vorrel/helpers/saturating.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

constexpr int kMaxBacklight = 255;

}  // namespace

lcdBrightness::lcdBrightness(dbg::Logger& logger, const platform::Clock& clock, halLCDer& lcd,
                             lcdConfiger& config, shownSettinger& shown, chirpSounder& sound,
                             powerViewer& power)
    : logger_(logger),
      clock_(clock),
      lcd_(lcd),
      config_(config),
      shown_(shown),
      sound_(sound),
      power_(power) {
}

void lcdBrightness::Init() {
  lcdNextDimChirpTime_ = helpers::SaturatingAdd(clock_.Steady(), dimChirpInterval());
}

helpers::Duration lcdBrightness::dimChirpInterval() {
  return tpmenu::StringToLCDDimChirpInterval(config_.UserConfigStr(keys::kLCDDimChirp));
}

helpers::Duration lcdBrightness::getLCDAutoDimDuration() {
  return tpmenu::StringToLCDAutoDimDuration(shown_.ShownSetting(keys::kLCDAutoDim));
}

int lcdBrightness::levelValue(tpmenu::LCDBrightness level) const {
  const tpconfig::BrightnessLevels b = config_.LcdSettings().Brightness;
  int value = b.Level5;
  switch (level) {
    case tpmenu::LCDBrightness::Dimmed:
      value = b.Dimmed;
      break;
    case tpmenu::LCDBrightness::Level1:
      value = b.Level1;
      break;
    case tpmenu::LCDBrightness::Level2:
      value = b.Level2;
      break;
    case tpmenu::LCDBrightness::Level3:
      value = b.Level3;
      break;
    case tpmenu::LCDBrightness::Level4:
      value = b.Level4;
      break;
    default:
      break;
  }
  // Only the top is guarded: the panel takes nothing above 255.
  return std::min(value, kMaxBacklight);
}

bool lcdBrightness::updateLCDBrightness(tpmenu::LCDBrightness level, bool defer) {
  if (level == lcdBrightnessLevel_) {
    return false;
  }
  const tpmenu::LCDBrightness old = lcdBrightnessLevel_;
  lcdBrightnessLevel_ = level;
  skipFirstDimmedChirp_ = false;
  if (level == tpmenu::LCDBrightness::Dimmed) {
    skipFirstDimmedChirp_ = defer;
    if (defer) {
      lcdNextDimChirpTime_ = helpers::SaturatingAdd(clock_.Steady(), dimChirpInterval());
    }
  }
  const int value = levelValue(level);
  logger_.Info("Set LCD brightness to " + std::to_string(value) + "/255");
  // A failed write is not retried: the level is already recorded.
  (void)lcd_.SetBrightness(value);
  return static_cast<int>(level) > static_cast<int>(old);
}

bool lcdBrightness::ResetLCDBrightness() {
  lcdAutoDimCount_ = 0;
  const helpers::Duration d = getLCDAutoDimDuration();
  // A negative time (a setting such as "-5 minutes") means no auto-dim, like "Never".
  lcdNextAutoDimTime_ = d <= helpers::Duration::zero() ? platform::SteadyTime{}
                                                       : helpers::SaturatingAdd(clock_.Steady(), d);
  const tpmenu::LCDBrightness user =
      tpmenu::StringToLCDBrightness(shown_.ShownSetting(keys::kLCDBrightness));
  return updateLCDBrightness(user, false);
}

void lcdBrightness::Update() {
  const platform::SteadyTime now = clock_.Steady();
  autoDim(now);
  dimmedReminder(now);
}

void lcdBrightness::autoDim(platform::SteadyTime now) {
  const helpers::Duration d = getLCDAutoDimDuration();
  if (d <= helpers::Duration::zero()) {
    // Auto-dim was switched off while a step was pending: back to the user's level.
    if (lcdNextAutoDimTime_ != platform::SteadyTime{}) {
      ResetLCDBrightness();
    }
    return;
  }
  // The zero time (no step pending, left while auto-dim was off) counts as passed.
  if (!(now > lcdNextAutoDimTime_)) {
    return;
  }
  helpers::Duration delay = d;
  const int level = static_cast<int>(lcdBrightnessLevel_);
  if (level > 0) {
    if (lcdAutoDimCount_ == 0) {
      updateLCDBrightness(static_cast<tpmenu::LCDBrightness>(level - 1), false);
      delay = kAutoDimSecondStep;
    } else {
      updateLCDBrightness(tpmenu::LCDBrightness::Dimmed, false);
      delay = kAutoDimRearm;
    }
    ++lcdAutoDimCount_;
  }
  lcdNextAutoDimTime_ = helpers::SaturatingAdd(now, delay);
}

void lcdBrightness::dimmedReminder(platform::SteadyTime now) {
  if (lcdBrightnessLevel_ != tpmenu::LCDBrightness::Dimmed) {
    sound_.Disable(sound::PatternType::Chirp);
    return;
  }
  // A failed read counts as discharging.
  const helpers::Result<bool> discharging = power_.BatteryDischarging();
  if (discharging.has_value() && !*discharging) {
    sound_.Disable(sound::PatternType::Chirp);
    return;
  }
  if (skipFirstDimmedChirp_) {
    // The reminder after a dim by the power button: silent for one interval; the next tick
    // starts it.
    if (now > lcdNextDimChirpTime_) {
      skipFirstDimmedChirp_ = false;
    }
    return;
  }
  if (dimChirpInterval() > helpers::Duration::zero()) {
    sound_.Enable(sound::PatternType::Chirp);
  }
}

}  // namespace display
