// Timed step patterns on the PWM channel, played by a thread of their own.
//
// A pattern is a list of steps (duty, period, how long the step lasts). The pattern thread
// takes patterns from a queue of capacity one; a new pattern starts at its first step at
// once, replacing the one playing. A step lasting 0 is written once and held; a repeating
// pattern starts again from its first step after its last.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "cmd/ampwell/indication/hal/halPWM/pwm.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace ampwellPWM {

// One step of a pattern.
class Instruction {
 public:
  virtual ~Instruction() = default;
  // How long the step lasts; 0 holds it.
  virtual helpers::Duration Duration() const = 0;
  // Applies the step.
  virtual helpers::Error Write() const = 0;
};

// A step that sets a duty (percent of its own period) and a period on a driver.
class PWMInstruction final : public Instruction {
 public:
  // The driver is not owned and must outlive the instruction's use.
  PWMInstruction(PWMDriver& driver, int dutyPercent, helpers::Duration period,
                 helpers::Duration duration)
      : driver_(&driver), dutyPercent_(dutyPercent), period_(period), duration_(duration) {}

  helpers::Duration Duration() const override { return duration_; }
  // Writes the on-time DutyOf(step's period, duty) and the step's period, in the order that
  // keeps the on-time within the period at every moment: the on-time first when the period
  // shrinks, the period first otherwise. The second write is made only when the first
  // succeeded. Errors: Write error failed to set duty: <...>; Write error failed to set
  // period: <...>
  helpers::Error Write() const override;

  int DutyPercent() const { return dutyPercent_; }
  helpers::Duration Period() const { return period_; }

 private:
  PWMDriver* driver_;
  int dutyPercent_;
  helpers::Duration period_;
  helpers::Duration duration_;
};

struct Pattern {
  std::vector<std::shared_ptr<const Instruction>> instructions;
  bool repeating = false;
  std::size_t pos = 0;  // the step being played
};

// The play logic of the pattern thread: the pattern being played and the time of its next
// step (the ticker), kept as a deadline on the clock.
class patternPlayer {
 public:
  // The clock is not owned.
  explicit patternPlayer(const platform::Clock& clock) : clock_(clock) {}

  // Plays the pattern from its first step; the step's write errors are ignored.
  void Start(Pattern p);
  // The next step: past the last one a repeating pattern starts again, another one stops.
  void Advance();
  // When the next step is due; nothing while a step is held or no pattern plays.
  std::optional<platform::SteadyTime> NextTick() const { return tick_; }
  const Pattern& Current() const { return controllerPattern_; }

 private:
  // Writes the current step and sets the ticker to its duration.
  void play();

  const platform::Clock& clock_;
  Pattern controllerPattern_;
  std::optional<platform::SteadyTime> tick_;
};

class Controller {
 public:
  // The clock is not owned.
  explicit Controller(platform::Clock& clock = platform::DefaultClock()) : clock_(clock) {}
  // Stops and joins the pattern thread.
  ~Controller() { Close(); }
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Starts the pattern thread; only the first call after construction does so.
  void Run();
  // Hands the pattern to the thread, waiting while the queue holds one it has not taken.
  // False (the pattern dropped) once Close has been called.
  bool Put(Pattern p);
  // Asks the thread to end, closes the queue and waits for the thread. Idempotent.
  void Close();

 private:
  void run(std::stop_token stop);

  platform::Clock& clock_;
  helpers::BoundedQueue<Pattern> patternChannel_{1};
  std::mutex m_;  // guards thread_ and closed_
  std::jthread thread_;
  bool closed_ = false;
};

}  // namespace ampwellPWM
