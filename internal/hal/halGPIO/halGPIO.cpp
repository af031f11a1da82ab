/*
 * Turns edges of the six button lines into button events. Init gives the ports a handler that
 * pushes each edge into pinEvents_. On each pass, Step pops an edge with a wait bounded by the
 * nearest repeat deadline and the watchdog wake time, then updates that button's entry in
 * activePress_. It pushes press, repeat and release events into inputEvents_ for the UI thread.
 * Both queues are bounded, so a full output queue holds the poll thread in send until there is
 * room or stop is requested.
 */
#include "internal/hal/halGPIO/halGPIO.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "vorrel/helpers/saturating.hpp"

namespace halGPIO {
namespace {

// The buttons of the monitor, in the order their lines are requested.
const std::vector<buttons::ID> kButtons = {buttons::ID::Pwr,  buttons::ID::Up,   buttons::ID::Right,
                                           buttons::ID::Down, buttons::ID::Left, buttons::ID::Ok};

}  // namespace

// An empty opener is replaced by the default one on the default paths, reporting to this logger.
GPIO::GPIO(dbg::Logger& logger, inputs::PortOpener opener, platform::Clock& clock,
           helpers::Duration firstRepeat, helpers::Duration repeat)
    : logger_(logger),
      opener_(opener ? std::move(opener)
                     : inputs::DefaultPortOpener(inputs::DefaultPortPaths(), &logger)),
      clock_(clock),
      firstRepeat_(firstRepeat),
      repeat_(repeat),
      pinEvents_(std::make_shared<helpers::BoundedQueue<inputs::Event>>(kPinEventsCapacity)),
      inputEvents_(std::make_shared<helpers::BoundedQueue<buttons::Event>>(kInputEventsCapacity)) {
  // Every button gets an entry up front, so the handlers never insert; an edge for any other ID
  // finds no entry and is ignored.
  for (buttons::ID id : kButtons) {
    activePress_.emplace(id, buttonPressInfo{});
  }
}

GPIO::~GPIO() {
  // An edge handler waiting for room gives up, so closing the ports cannot wait for it.
  pinEvents_->Close();
  inputs::Close(gpioPads_);
}

void GPIO::Init() {
  logger_.Info("Initialising GPIO Package");
  // The handler keeps the queue alive for as long as a port may call it.
  inputs::Handler handler = [q = pinEvents_](const inputs::Event& e) { q->Push(e); };
  // The pads that were returned are kept, and the errors of all failing buttons are joined into
  // one PANIC message.
  inputs::PadsResult r = inputs::InitGPIOPads(kButtons, handler, "lumbra", {}, opener_);
  gpioPads_ = std::move(r.Pads);
  if (auto err = helpers::Join(r.Errs)) {
    logger_.Panic(fmt::format("could not initialize GPIO pins: {}", err));
  }
}

void GPIO::PollForEvents(std::stop_token stop, watchdog::Participant& wd) {
  while (Step(stop, wd)) {
  }
}

bool GPIO::Step(std::stop_token stop, watchdog::Participant& wd) {
  if (stop.stop_requested()) {
    return false;
  }
  wd.Feed();

  // The wait starts at the watchdog wake time, so a pass ends in time to check in again, and it is
  // shortened to the earliest pending repeat.
  platform::SteadyTime deadline = wd.NextWake();
  for (const auto& [id, press] : activePress_) {
    if (press.ticker) {
      deadline = std::min(deadline, *press.ticker);
    }
  }
  // Not `deadline - now` when the deadline has passed: a ticker set from a negative repeat
  // time may lie at the clock's first instant.
  const platform::SteadyTime now = clock_.Steady();
  const auto wait = deadline > now ? deadline - now : platform::SteadyTime::duration::zero();
  const std::optional<inputs::Event> edge = pinEvents_->PopFor(wait, stop);
  if (stop.stop_requested()) {
    return false;
  }
  if (edge) {
    if (!handleEdge(*edge, stop)) {
      return false;
    }
  } else if (pinEvents_->Closed()) {
    return false;
  }
  // Timers are checked on every pass with a fresh time, so repeats still fall due on a pass that
  // also handled an edge.
  return handleTimers(clock_.Steady(), stop);
}

bool GPIO::handleEdge(const inputs::Event& e, std::stop_token stop) {
  auto it = activePress_.find(e.ID);
  if (it == activePress_.end()) {
    return true;
  }
  buttonPressInfo& press = it->second;
  switch (e.SignalDirection) {
    case inputs::Direction::Falling: {
      const platform::SteadyTime now = clock_.Steady();
      press.startTime = now;
      // SaturatingAdd keeps an extreme first delay from overflowing the time point; with the
      // default 1 s, a press at t = 0 first repeats at t = 1 s.
      press.ticker = helpers::SaturatingAdd(now, firstRepeat_);
      return send(buttons::Event{e.ID, buttons::Action::Press, 0}, stop);
    }
    case inputs::Direction::Rising:
      // Clearing the ticker stops the repeats; startTime is left as it is until the next press
      // overwrites it.
      press.ticker.reset();
      return send(buttons::Event{e.ID, buttons::Action::Release, 0}, stop);
  }
  // Any other direction sends nothing.
  return true;
}

bool GPIO::handleTimers(platform::SteadyTime now, std::stop_token stop) {
  for (auto& [id, press] : activePress_) {
    if (!press.ticker || *press.ticker > now) {
      continue;
    }
    // The next repeat counts from now, not from the missed deadline, so a late pass sends one
    // repeat rather than a burst: due at 1000 ms but seen at 1600 ms, it reports 1600 and the next
    // is due at 1850.
    press.ticker = helpers::SaturatingAdd(now, repeat_);
    // The held time is truncated to whole milliseconds since the last press.
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(now - press.startTime);
    if (!send(buttons::Event{id, buttons::Action::Press, static_cast<int>(held.count())}, stop)) {
      return false;
    }
  }
  return true;
}

// Waits while the output queue is full and returns false when stopped first.
bool GPIO::send(buttons::Event e, std::stop_token stop) {
  return inputEvents_->Push(e, stop);
}

}  // namespace halGPIO
