// A GPIO chip through the kernel's GPIO v2 character-device interface.
//
// Each added line is its own line request (input, pull-up, both edges, 50 ms debounce).
// One reader thread per chip polls the line requests and calls each line's handler with
// the edges the kernel reports.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "internal/hal/halGPIO/inputs/inputs.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "internal/platform/wakeFd.hpp"

namespace inputs {

class ChardevPort final : public GPIOPort {
 public:
  // The debounce period requested for every line, in microseconds.
  static constexpr unsigned kDebounceMicroseconds = 50'000;

  // Opens the chip's character device (path: the board's /dev/gpiochip<chip>) and starts
  // its reader thread. Error: "error initializing new chip: ...".
  static helpers::Result<std::shared_ptr<ChardevPort>> Open(
      int chip, std::string_view consumer, const std::string& path,
      platform::Clock& clock = platform::DefaultClock());

  ~ChardevPort() override;
  ChardevPort(const ChardevPort&) = delete;
  ChardevPort& operator=(const ChardevPort&) = delete;

  helpers::Error AddPin(int line, buttons::ID id, Handler handler) override;
  PinLevel ReadPin(int line) override;
  void Close() override;

 private:
  struct requestedLine {
    platform::UniqueFd fd;  // the line request
    buttons::ID id = buttons::ID::Pwr;
    Handler handler;
  };

  ChardevPort(int chip, std::string consumer, platform::UniqueFd chipFd, platform::WakeFd wake,
              platform::Clock& clock);

  // The reader thread: waits for edges on every line request and for the wake-up.
  void run(std::stop_token stop);
  // Makes the reader thread look at its line requests again (or at its stop token).
  void wake();

  const int chip_;
  const std::string consumer_;
  platform::Clock& clock_;

  std::mutex m_;  // guards the fields below
  platform::UniqueFd chipFd_;
  // The reader's wake-up: signalled under m_, or by Close once closed_ is set; used by the
  // reader without the lock, as Close empties it only after joining the reader.
  std::optional<platform::WakeFd> wake_;
  std::map<int, requestedLine> pins_;
  bool closed_ = false;

  std::jthread reader_;
};

}  // namespace inputs
