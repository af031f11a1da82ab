// The monitor's six user buttons as a stream of button events.
//
// Init requests the buttons' lines; their edges go into a queue that the poll thread
// (PollForEvents) turns into press, hold-repeat and release events for the UI thread:
//   press   → {ID, Press, 0}, and the button's repeat timer starts at the first delay;
//   timer   → {ID, Press, whole milliseconds held}, and the timer restarts at the second delay;
//   release → {ID, Release, 0}, and the timer stops.
// With the default delays a held button repeats 1 s after the press and then every 250 ms.
// The poll thread is a watchdog participant and checks in on every pass.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/domain/buttons/buttons.hpp"
#include "internal/hal/halGPIO/inputs/inputs.hpp"
#include "internal/platform/clock.hpp"
#include "internal/watchdog/watchdog.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/duration.hpp"

namespace halGPIO {

class GPIO {
 public:
  // Edges waiting for the poll thread.
  static constexpr std::size_t kPinEventsCapacity = 12;
  // Button events waiting for the UI thread.
  static constexpr std::size_t kInputEventsCapacity = 6;

  // The logger and clock are not owned and must outlive the GPIO. Without an opener the
  // default one is used, reporting the button lines it ignores to the logger.
  explicit GPIO(dbg::Logger& logger, inputs::PortOpener opener = {},
                platform::Clock& clock = platform::DefaultClock(),
                helpers::Duration firstRepeat = std::chrono::seconds(1),
                helpers::Duration repeat = std::chrono::milliseconds(250));
  // Releases the lines. The poll thread must have ended.
  ~GPIO();
  GPIO(const GPIO&) = delete;
  GPIO& operator=(const GPIO&) = delete;

  // Requests the lines of Pwr, Up, Right, Down, Left and Ok (consumer "lumbra"). When any of
  // them fails, logs at PANIC "could not initialize GPIO pins: " with every failure, which
  // ends the program.
  void Init();

  // The button events, read by the UI thread.
  std::shared_ptr<helpers::BoundedQueue<buttons::Event>> Events() const { return inputEvents_; }

  // The poll thread: runs Step until stop is requested.
  void PollForEvents(std::stop_token stop, watchdog::Participant& wd);

  // One pass of the poll thread: checks in with the watchdog, waits for the first of a
  // repeat deadline, an edge, the participant's wake time and stop, then sends the events
  // due. Deadlines and held times come from the clock. Sending waits while the output
  // queue is full. False on stop (or when the edge queue was closed).
  bool Step(std::stop_token stop, watchdog::Participant& wd);

  const std::vector<inputs::Pad>& Pads() const { return gpioPads_; }

 private:
  struct buttonPressInfo {
    std::optional<platform::SteadyTime> ticker;  // the next repeat; none while the button is up
    platform::SteadyTime startTime{};            // the last press
  };

  // False when stopped while sending.
  bool handleEdge(const inputs::Event& e, std::stop_token stop);
  bool handleTimers(platform::SteadyTime now, std::stop_token stop);
  bool send(buttons::Event e, std::stop_token stop);

  dbg::Logger& logger_;
  const inputs::PortOpener opener_;
  platform::Clock& clock_;
  const helpers::Duration firstRepeat_;
  const helpers::Duration repeat_;

  // Poll thread only.
  std::map<buttons::ID, buttonPressInfo> activePress_;

  std::shared_ptr<helpers::BoundedQueue<inputs::Event>> pinEvents_;
  std::shared_ptr<helpers::BoundedQueue<buttons::Event>> inputEvents_;
  std::vector<inputs::Pad> gpioPads_;
};

}  // namespace halGPIO
