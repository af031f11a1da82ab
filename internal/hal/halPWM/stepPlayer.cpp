/*
 * Plays two step lists on one PWM driver: a repeating pattern and a one-shot sequence, each held
 * in a playState with its own position and deadline. SetPattern and SetOnce start a list at its
 * first step, and Expire advances whichever list's deadline has passed. While a one-shot plays,
 * the pattern keeps advancing on its own timer, but its steps are suppressed and do not touch the
 * channel. When the one-shot's last step ends, the output is switched off and the pattern's
 * current step is played again without restarting its timer. Every channel call goes through
 * tryChannel, so driver failures never propagate out of this class.
 */
#include "internal/hal/halPWM/stepPlayer.hpp"

#include <algorithm>
#include <utility>

#include "vorrel/helpers/saturating.hpp"

namespace halPWM {

namespace {

constexpr unsigned kFullLevel = 100;
// A step volume of 100 % drives a square wave; louder is not possible.
constexpr unsigned kMaxDutyPercent = 50;
constexpr int kTries = 3;

// Runs a channel operation until it succeeds, at most kTries times. A failure that remains is
// dropped: the next step tries again.
template <typename Op>
void tryChannel(Op op) {
  // op returns an Error that is falsy on success, so the loop stops at the first success; three
  // failures end it silently.
  for (int i = 0; i < kTries; ++i) {
    if (!op()) {
      return;
    }
  }
}

}  // namespace

stepPlayer::stepPlayer(driver& hal, const platform::Clock& clock) : hal_(hal), clock_(clock) {
}

void stepPlayer::playStep(playState& s, unsigned level, bool suppressed, bool restartTimer) {
  // An empty list plays a default-constructed step, so pos is never used to index an empty vector.
  const PwmSetting step = s.steps.empty() ? PwmSetting{} : s.steps[s.pos];
  if (!suppressed) {
    if (step.IsOn && level != 0) {
      // Integer arithmetic. At level 100 with step.Level 100, min(50, 50) = 50 and 100 * 50 / 100
      // = 50 %. At level 50 with step.Level 60, min(30, 50) = 30 and 50 * 30 / 100 = 15 %.
      const unsigned duty = level * std::min(step.Level / 2, kMaxDutyPercent) / 100;
      tryChannel([&] { return hal_.setFrequency(step.FreqHz); });
      tryChannel([&] { return hal_.setDutyCycle(duty); });
      tryChannel([&] { return hal_.on(); });
    } else {
      tryChannel([&] { return hal_.off(); });
    }
  }
  if (restartTimer) {
    // The old deadline is cleared first. A zero or negative duration then leaves no timer, so the
    // list stays on this step; SaturatingAdd keeps a huge duration from overflowing the time
    // point.
    s.deadline.reset();
    if (step.Duration > helpers::Duration::zero()) {
      s.deadline = helpers::SaturatingAdd(clock_.Steady(), step.Duration);
    }
  }
}

void stepPlayer::SetPattern(std::vector<PwmSetting> steps) {
  pattern_ = playState{};
  pattern_.steps = std::move(steps);
  // The pattern is suppressed while a one-shot plays, but its timer still starts, so it keeps its
  // rhythm underneath.
  playStep(pattern_, patternLevel_, oneShotPlaying_, true);
}

void stepPlayer::SetOnce(std::vector<PwmSetting> steps) {
  oneShot_ = playState{};
  oneShot_.steps = std::move(steps);
  playStep(oneShot_, kFullLevel, false, true);
  oneShotPlaying_ = true;
}

void stepPlayer::SetLevel(unsigned level) {
  patternLevel_ = std::min(level, kFullLevel);
}

void stepPlayer::patternTimerExpired() {
  // Wraps back to step 0 after the last step; an empty list stays at 0.
  pattern_.pos = pattern_.steps.empty() ? 0 : (pattern_.pos + 1) % pattern_.steps.size();
  playStep(pattern_, patternLevel_, oneShotPlaying_, true);
}

void stepPlayer::oneShotTimerExpired() {
  // The current step was the last one, or the list is empty.
  if (oneShot_.pos + 1 >= oneShot_.steps.size()) {
    oneShot_.deadline.reset();
    playStep(oneShot_, 0, false, false);  // off
    // Hand the buzzer back: the pattern's current step at once, its rhythm kept.
    playStep(pattern_, patternLevel_, false, false);
    oneShotPlaying_ = false;
    return;
  }
  ++oneShot_.pos;
  playStep(oneShot_, kFullLevel, false, true);
}

void stepPlayer::Expire() {
  for (;;) {
    const platform::SteadyTime now = clock_.Steady();
    const bool patternDue = pattern_.deadline && *pattern_.deadline <= now;
    const bool oneShotDue = oneShot_.deadline && *oneShot_.deadline <= now;
    // On a tie the pattern goes first. Each deadline is cleared before its handler runs, so the
    // handler can arm a new one. The loop reads the clock again each pass, so a deadline that is
    // already past gets handled within the same call.
    if (patternDue && (!oneShotDue || *pattern_.deadline <= *oneShot_.deadline)) {
      pattern_.deadline.reset();
      patternTimerExpired();
    } else if (oneShotDue) {
      oneShot_.deadline.reset();
      oneShotTimerExpired();
    } else {
      return;
    }
  }
}

void stepPlayer::Stop() {
  pattern_.deadline.reset();
  oneShot_.deadline.reset();
  tryChannel([&] { return hal_.off(); });
}

std::optional<platform::SteadyTime> stepPlayer::NextDeadline() const {
  if (pattern_.deadline && oneShot_.deadline) {
    return std::min(*pattern_.deadline, *oneShot_.deadline);
  }
  // Whichever single deadline is armed, or nothing when neither is.
  return pattern_.deadline ? pattern_.deadline : oneShot_.deadline;
}

}  // namespace halPWM
