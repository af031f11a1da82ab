/*
 * Builds the step lists from the configuration at Init, hands Alarm and Warning to the selector,
 * which shares the driver, and builds the chirp anew on each enable; one-shots go straight to the
 * driver's SetOnce.
 */
#include "internal/ui/sound/sound.hpp"

#include <algorithm>
#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"

namespace sound {

namespace keys = tpconfig::keys;

Sound::Sound(dbg::Logger& logger, driver& drv, configer& config)
    : logger_(logger), driver_(drv), config_(config), buzzer_(drv) {
}

// An empty list is only warned about; the converted empty list is still returned and stored.
Steps Sound::load(const char* name, const std::vector<tpconfig::PWMSeqData>& entries) {
  if (entries.empty()) {
    logger_.Warning("Sound step list", name, "is empty: it plays nothing");
  }
  return FromConfig(entries);
}

void Sound::Init() {
  logger_.Info("Initialising Sound Package");
  const tpconfig::SoundConfig s = config_.SoundSettings();
  beep_ = load("Beep", s.Beep);
  chirp_ = load("Chirp", s.Chirp);
  clickLow_ = load("BtnClickLow", s.BtnClickLow);
  clickMid_ = load("BtnClickMedium", s.BtnClickMedium);
  clickHigh_ = load("BtnClickHigh", s.BtnClickHigh);
  clickVeryHigh_ = load("BtnClickVeryHigh", s.BtnClickVeryHigh);
  alarmBeep100_ = load("AlarmBeep100", s.AlarmBeep100);
  // Chirp is not stored here: Enable stores it with the current reminder interval.
  buzzer_.setPattern(PatternType::Alarm, load("Alarm", s.Alarm));
  buzzer_.setPattern(PatternType::Warning, load("Warning", s.Warning));
}

void Sound::SetVolume(unsigned level) {
  driver_.SetPatternLevel(level);
}

void Sound::Enable(PatternType type) {
  if (type == PatternType::Chirp) {
    // Settings that give less than kMinChirpSilence are raised to it: in the tests "1 minute"
    // appends 60 s of silence, while "Never" or "0 minutes" appends 5 s.
    const helpers::Duration interval =
        tpmenu::StringToLCDDimChirpInterval(config_.UserConfigStr(keys::kLCDDimChirp));
    // Copying chirp_ keeps the silence from piling up on repeated enables.
    Steps pattern = chirp_;
    pattern.push_back(Silence(std::max(interval, kMinChirpSilence)));
    buzzer_.setPattern(PatternType::Chirp, std::move(pattern));
  }
  buzzer_.enable(type);
}

void Sound::Disable(PatternType type) {
  buzzer_.disable(type);
}

void Sound::StandardBeep(int count) {
  if (count <= 0 || beep_.empty()) {
    return;
  }
  // Count 3 gives beep, spacer, beep, spacer, beep; the spacer is read from the configuration on
  // every call.
  driver_.SetOnce(Repeated(beep_, count, config_.SoundSettings().MultiBeepSpacer));
}

void Sound::AlarmBeep(unsigned level) {
  if (alarmBeep100_.empty()) {
    return;
  }
  alarmBeep100_.front().Level = level;
  driver_.SetOnce(alarmBeep100_);
}

void Sound::ExecButtonPressClick(int volume, bool held) {
  const Steps* list = nullptr;
  switch (volume) {
    case 1:
      list = &clickLow_;
      break;
    case 2:
      list = &clickMid_;
      break;
    case 3:
      list = &clickHigh_;
      break;
    case 4:
      list = &clickVeryHigh_;
      break;
    default:
      return;
  }
  if (list->empty()) {
    return;
  }
  // The copy keeps the held frequency out of the stored list, so a later plain click plays its own
  // frequencies.
  Steps click = *list;
  if (held) {
    const unsigned heldHz = config_.SoundSettings().BtnClickHeldFreqHz;
    for (Step& step : click) {
      step.FreqHz = heldHz;
    }
  }
  driver_.SetOnce(std::move(click));
}

}  // namespace sound
