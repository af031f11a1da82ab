/*
 * Turns each new stage-and-volume request into pattern enable and disable calls plus a level,
 * keeping the last request so that a repeat does nothing; silencing restores kFullLevel.
 */
#include "internal/ui/sound/alertSound.hpp"

namespace sound {

namespace {

constexpr unsigned kFullLevel = 100;

}  // namespace

void AlertSound::SetBuzzerByAlarmStage(internal::alarm::Stage stage, unsigned volume) {
  using internal::alarm::Stage;
  if (stage == curSoundStage_ && volume == curSoundVolume_) {
    return;
  }
  curSoundStage_ = stage;
  curSoundVolume_ = volume;
  // Comparing as int makes every stage below Warning silence, as does volume 0 at any stage.
  if (volume == 0 || static_cast<int>(stage) < static_cast<int>(Stage::Warning)) {
    silenceAlerts();
    driver_.SetVolume(kFullLevel);
    return;
  }
  driver_.SetVolume(volume);
  switch (stage) {
    case Stage::Warning:
      active_ = true;
      driver_.Enable(PatternType::Warning);
      // Turning Alarm off lets the warning take over.
      driver_.Disable(PatternType::Alarm);
      break;
    case Stage::Alarm:
      active_ = true;
      driver_.Enable(PatternType::Alarm);
      break;
    case Stage::Normal:
      break;
  }
}

void AlertSound::silenceAlerts() {
  active_ = false;
  driver_.Disable(PatternType::Warning);
  driver_.Disable(PatternType::Alarm);
}

}  // namespace sound
