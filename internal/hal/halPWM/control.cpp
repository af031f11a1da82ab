/*
 * Runs the buzzer's pattern thread. The setters push messages into a zero-capacity inbox, so each
 * returns only when run() has taken the value, and run() feeds those messages to a stepPlayer that
 * it owns. start() launches the thread once; stop() marks the control stopped, asks the thread to
 * end and closes the inbox; turnOff() joins the thread. The destructor calls stop() and then
 * turnOff().
 */
#include "internal/hal/halPWM/control.hpp"

#include <optional>
#include <type_traits>
#include <utility>

#include "internal/hal/halPWM/stepPlayer.hpp"

namespace halPWM {

control::control(std::unique_ptr<driver> hal, dbg::Logger& logger, platform::Clock& clock)
    : hal_(std::move(hal)), logger_(logger), clock_(clock) {
}

control::~control() {
  stop();
  turnOff();
}

void control::setOnce(std::vector<PwmSetting> steps) {
  inbox_.Push(oneShotMsg{std::move(steps)});
}

void control::setPattern(std::vector<PwmSetting> steps) {
  inbox_.Push(patternMsg{std::move(steps)});
}

void control::setPatternLevel(unsigned level) {
  inbox_.Push(levelMsg{level});
}

void control::start() {
  std::lock_guard lock(m_);
  // A stopped control, or one whose thread already exists, starts nothing, so a Start after Close
  // launches no new thread.
  if (stopped_ || thread_.joinable()) {
    return;
  }
  if (auto err = hal_->ready()) {
    // The channel may still be exported from an earlier run.
    logger_.Warning("Sound may not work, unable to export:", err);
  }
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void control::stop() {
  {
    std::lock_guard lock(m_);
    stopped_ = true;
    thread_.request_stop();  // nothing when no thread runs
  }
  // Closing the inbox releases pending and later pushes and lets run() leave its loop.
  inbox_.Close();
}

void control::turnOff() {
  std::jthread thread;
  {
    std::lock_guard lock(m_);
    // The thread is moved out under the lock, and the join happens after the lock is released.
    thread = std::move(thread_);
  }
  if (thread.joinable()) {
    thread.join();
  }
}

void control::run(std::stop_token stop) {
  stepPlayer player(*hal_, clock_);
  while (!stop.stop_requested()) {
    std::optional<message> msg;
    // With a deadline pending, run() waits only until that deadline. A deadline already passed is
    // expired at once, and the loop comes back without reading the inbox.
    if (const auto deadline = player.NextDeadline()) {
      const auto wait = *deadline - clock_.Steady();
      if (wait <= platform::SteadyTime::duration::zero()) {
        player.Expire();
        continue;
      }
      msg = inbox_.PopFor(wait, stop);
    } else {
      msg = inbox_.Pop(stop);
    }
    if (!msg) {
      if (inbox_.Closed()) {
        break;
      }
      continue;  // a time-out (handled at the top) or a stop request
    }
    std::visit(
        [&](auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, levelMsg>) {
            player.SetLevel(m.level);
          } else if constexpr (std::is_same_v<M, patternMsg>) {
            player.SetPattern(std::move(m.steps));
          } else {
            player.SetOnce(std::move(m.steps));
          }
        },
        *msg);
  }
  // Stop runs after the loop, so the output is switched off before turnOff's join returns.
  player.Stop();
}

}  // namespace halPWM
