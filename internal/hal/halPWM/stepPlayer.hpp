// The play logic of the pattern thread, driven by explicit events.
//
// It keeps a play state for the repeating pattern and for the one-shot sequence: the step
// list, the position in it and a timer, kept as a deadline on the clock. The thread feeds it
// the values handed over by callers and calls Expire when the earliest deadline has come.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "internal/hal/halPWM/halPWM.hpp"
#include "internal/platform/clock.hpp"

namespace halPWM {

class stepPlayer {
 public:
  // Neither the driver nor the clock is owned.
  stepPlayer(driver& hal, const platform::Clock& clock);

  // A new repeating pattern: played from its first step at once (silently while a one-shot
  // plays), its timer restarted.
  void SetPattern(std::vector<PwmSetting> steps);
  // A new one-shot sequence: played from its first step at level 100, silencing the pattern.
  void SetOnce(std::vector<PwmSetting> steps);
  // A new pattern level (at most 100), heard from the next step the pattern plays.
  void SetLevel(unsigned level);
  // Handles every timer whose deadline has come, earliest first.
  void Expire();
  // Stops both timers and switches the output off.
  void Stop();

  // The earliest armed deadline; nothing when no timer runs.
  std::optional<platform::SteadyTime> NextDeadline() const;

  unsigned PatternLevel() const { return patternLevel_; }
  bool OneShotPlaying() const { return oneShotPlaying_; }

 private:
  struct playState {
    std::optional<platform::SteadyTime> deadline;  // the timer; none when stopped
    std::vector<PwmSetting> steps;
    std::size_t pos = 0;
  };

  // Plays the current step of the list: drives the channel unless suppressed and, when
  // asked to, restarts the list's timer for the step's duration.
  void playStep(playState& s, unsigned level, bool suppressed, bool restartTimer);
  void patternTimerExpired();
  void oneShotTimerExpired();

  driver& hal_;
  const platform::Clock& clock_;
  playState pattern_;
  playState oneShot_;
  unsigned patternLevel_ = 100;
  bool oneShotPlaying_ = false;
};

}  // namespace halPWM
