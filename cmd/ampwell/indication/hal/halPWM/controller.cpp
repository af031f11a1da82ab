/*
 * The pattern thread takes patterns from a one-slot queue and plays each through a patternPlayer.
 * The player writes a step and sets a deadline for the next one. The thread waits on the queue
 * either until that deadline or, while a step is held, with no time limit. Close stops the thread,
 * closes the queue and joins the thread, so Put fails from then on.
 */
#include "cmd/ampwell/indication/hal/halPWM/controller.hpp"

#include <utility>

#include "vorrel/helpers/saturating.hpp"

namespace ampwellPWM {

helpers::Error PWMInstruction::Write() const {
  // The on-time is a share of this step's period; for example, 50 percent of 10 ms gives 5 ms.
  const helpers::Duration onTime = DutyOf(period_, dutyPercent_);
  auto dutyError = [](const helpers::Error& err) {
    return helpers::Errorf("Write error failed to set duty: {}", err);
  };
  auto periodError = [](const helpers::Error& err) {
    return helpers::Errorf("Write error failed to set period: {}", err);
  };
  // For example, going from 10 ms to 4 ms with 50 percent writes 2 ms first; that is within the
  // old 10 ms, and the new 4 ms then still covers it.
  if (period_ < driver_->GetPeriod()) {
    if (auto err = driver_->SetOnDuration(onTime)) {
      return dutyError(err);
    }
    if (auto err = driver_->SetPeriod(period_)) {
      return periodError(err);
    }
    return {};
  }
  if (auto err = driver_->SetPeriod(period_)) {
    return periodError(err);
  }
  if (auto err = driver_->SetOnDuration(onTime)) {
    return dutyError(err);
  }
  return {};
}

void patternPlayer::play() {
  const auto& step = controllerPattern_.instructions[controllerPattern_.pos];
  (void)step->Write();  // a failed step is not retried; the next one tries again
  const helpers::Duration d = step->Duration();
  // Cleared first, so a step whose duration is 0 or less leaves no deadline and is held.
  tick_.reset();
  if (d > helpers::Duration::zero()) {
    // Saturating add keeps a very long step from overflowing the time point.
    tick_ = helpers::SaturatingAdd(clock_.Steady(), d);
  }
}

void patternPlayer::Start(Pattern p) {
  controllerPattern_ = std::move(p);
  controllerPattern_.pos = 0;
  tick_.reset();
  // An empty pattern writes nothing and sets no deadline, so the thread waits only for the next
  // pattern.
  if (controllerPattern_.instructions.empty()) {
    return;
  }
  play();
}

void patternPlayer::Advance() {
  tick_.reset();
  const std::size_t count = controllerPattern_.instructions.size();
  if (count == 0) {
    return;
  }
  ++controllerPattern_.pos;
  if (controllerPattern_.pos >= count) {
    if (!controllerPattern_.repeating) {
      // A non-repeating pattern stays on its last step without rewriting it, and with the deadline
      // cleared it is held.
      controllerPattern_.pos = count - 1;
      return;
    }
    controllerPattern_.pos = 0;
  }
  play();
}

void Controller::Run() {
  std::lock_guard lock(m_);
  // A closed controller never starts a thread, and a second call never starts another one.
  if (closed_ || thread_.joinable()) {
    return;
  }
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

bool Controller::Put(Pattern p) {
  return patternChannel_.Push(std::move(p));
}

void Controller::Close() {
  // The thread is moved out under the lock and joined outside it, so Run and Close on other
  // threads don't wait for the join.
  std::jthread thread;
  {
    std::lock_guard lock(m_);
    closed_ = true;
    thread_.request_stop();
    thread = std::move(thread_);
  }
  // Closing the queue wakes the thread if it is blocked in Pop.
  patternChannel_.Close();
  if (thread.joinable()) {
    thread.join();
  }
}

void Controller::run(std::stop_token stop) {
  patternPlayer player(clock_);
  while (!stop.stop_requested()) {
    std::optional<Pattern> next;
    if (const auto tick = player.NextTick()) {
      const auto wait = *tick - clock_.Steady();
      // An overdue step moves on without waiting; the loop then checks for a stop request before
      // the next step.
      if (wait <= platform::SteadyTime::duration::zero()) {
        player.Advance();
        continue;
      }
      // A pattern arriving before the deadline replaces the current one at its first step.
      next = patternChannel_.PopFor(wait, stop);
    } else {
      next = patternChannel_.Pop(stop);
    }
    if (next) {
      player.Start(std::move(*next));
    } else if (patternChannel_.Closed()) {
      return;
    }
  }
}

}  // namespace ampwellPWM
