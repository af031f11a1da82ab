// The buzzer's sounds: the repeating patterns Alarm, Warning and Chirp (the dimmed-screen
// reminder) chosen by priority, and the one-shot beeps, alarm-volume previews and button
// clicks played over them, all made from the step lists of the configuration's Sound
// section.
//
// Init reads the configuration's lists once; an empty list is logged then (one WARNING
// line naming it) and plays nothing from then on. Only the beep spacer, the held-click
// frequency and the reminder interval are read again when they are used. Nothing here
// fails: configured values are used as they are.
//
// Threads: no lock. Init runs once during start-up before any other call. Everything else
// runs on the UI thread, except StandardBeep, which the main loop calls as well: it reads
// only the beep list (fixed after Init) and the configuration, and hands its sequence to
// the driver, which takes it through its own queue.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/ui/sound/patternType.hpp"
#include "internal/ui/sound/repeatingPattern.hpp"
#include "internal/ui/sound/steps.hpp"
#include "vorrel/helpers/errors.hpp"

namespace sound {

// The buzzer driver. Every call only hands values over, from any thread.
class driver : public patternSetter {
 public:
  // Plays the steps once over the repeating pattern, replacing any one-shot still playing.
  virtual void SetOnce(Steps steps) = 0;
  // The level in percent of whatever repeating pattern plays.
  virtual void SetPatternLevel(unsigned level) = 0;
};

// The configuration.
class configer {
 public:
  virtual ~configer() = default;
  virtual tpconfig::SoundConfig SoundSettings() const = 0;
  virtual std::string UserConfigStr(const std::string& key) = 0;
};

// The reminder chirp is followed by at least this much silence.
inline constexpr helpers::Duration kMinChirpSilence = std::chrono::seconds(5);

class Sound {
 public:
  // The logger, the driver and the configuration are not owned and must outlive the
  // sound. Nothing is played until Init has built the lists.
  Sound(dbg::Logger& logger, driver& drv, configer& config);

  // Builds the step lists from the configuration's Sound section and stores the Alarm and
  // Warning patterns.
  void Init();
  void InitsComplete() {}
  // Nothing to close (the driver is closed by its owner); never an error.
  helpers::Error Close() { return {}; }

  // The level in percent of every repeating pattern, until changed.
  void SetVolume(unsigned level);
  // Switches a repeating pattern on or off. Enabling Chirp first stores its pattern anew:
  // the chirp, then silence for the reminder interval of the user setting (at least
  // kMinChirpSilence).
  void Enable(PatternType type);
  void Disable(PatternType type);

  // count beeps separated by the configured spacer, as one one-shot; nothing for count 0
  // or less.
  void StandardBeep(int count);
  // One alarm beep with its first step at level percent (the level stays for later calls).
  void AlarmBeep(unsigned level);
  // One click of volume 1 (low) to 4 (very high), any other volume none; held plays it at
  // the configured held-click frequency.
  void ExecButtonPressClick(int volume, bool held);

 private:
  // The converted list; an empty one is logged as playing nothing.
  Steps load(const char* name, const std::vector<tpconfig::PWMSeqData>& entries);

  dbg::Logger& logger_;
  driver& driver_;
  configer& config_;
  repeatingPattern buzzer_;

  Steps chirp_;
  Steps beep_;
  Steps clickLow_;
  Steps clickMid_;
  Steps clickHigh_;
  Steps clickVeryHigh_;
  Steps alarmBeep100_;
};

}  // namespace sound
