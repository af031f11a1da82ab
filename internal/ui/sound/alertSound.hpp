// The alarm buzzer: maps the alarms' sound stage and the alarm volume onto the Warning and
// Alarm patterns and their level.
//
// A request equal to the last one changes nothing. Volume 0 or stage Normal silences both
// patterns and puts the level back to 100; Warning plays the warning pattern alone; Alarm
// enables the alarm pattern, which has priority over a warning left enabled.
//
// Not safe for concurrent use: the display calls it from the UI thread only.
#pragma once

#include "internal/alarm/alarm.hpp"
#include "internal/ui/sound/patternType.hpp"

namespace sound {

// The repeating patterns and their level (sound::Sound, reached through the display's
// device bundle).
class patternDriver {
 public:
  virtual ~patternDriver() = default;
  virtual void Disable(PatternType type) = 0;
  virtual void Enable(PatternType type) = 0;
  virtual void SetVolume(unsigned level) = 0;
};

class AlertSound {
 public:
  // The driver is not owned and must outlive the alert sound. The last request starts as
  // stage Normal at volume 0; no alert sound is enabled.
  explicit AlertSound(patternDriver& d) : driver_(d) {}

  void SetBuzzerByAlarmStage(internal::alarm::Stage stage, unsigned volume);
  // True when no alert sound is enabled.
  bool Silent() const { return !active_; }

 private:
  void silenceAlerts();

  patternDriver& driver_;
  bool active_ = false;
  internal::alarm::Stage curSoundStage_ = internal::alarm::Stage::Normal;
  unsigned curSoundVolume_ = 0;
};

}  // namespace sound
