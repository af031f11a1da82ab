// The UI thread's work: the display's periodic refresh (first after 1 ms, then 1 s after the
// last refresh or press), presses (redraw at once and postpone the refresh), releases (no
// redraw), and a watchdog check-in on every wake-up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "cmd/lumbra/appMain/components.hpp"
#include "cmd/lumbra/appMain/contracts.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/uiExecutor.hpp"

namespace appMain {

class UiThread {
 public:
  UiThread(UiDisplayer& display, std::function<void()> checkIn,
           const platform::Clock& clock = platform::DefaultClock());

  // The work of one wake-up.
  void OnTick();
  void OnButton(const buttons::Event& event);
  // When the next periodic refresh is due.
  platform::SteadyTime NextTick() const { return nextTick_; }

  // Runs on the calling thread (the UI thread) until stop is requested: waits for the
  // refresh, for work posted to the executor and for button events, which a forwarding
  // thread hands over one at a time from the queue.
  void Run(platform::UiExecutor& executor, ButtonQueue& buttons, std::stop_token stop);

 private:
  void resetTicker();

  UiDisplayer& display_;
  std::function<void()> checkIn_;
  const platform::Clock& clock_;
  platform::SteadyTime nextTick_;
};

}  // namespace appMain
