// Buttons played from a FIFO, for runs on a machine without the board's GPIO chips.
//
// Each line written to the FIFO is "press <name>" or "release <name>", the name being a
// button's name (Pwr Up Right Down Left Ok PwrLatch). One reader thread per FIFO serves every
// KeyPort of the process: a press reaches the handler of the port that added the button's
// pad as a falling edge, a release as a rising edge. The reader also keeps each button's
// level (pressed 0, released 1, 1 until the first line) for ReadPin. The reader stops when
// the last port on its FIFO closes; closing does not wait for writers to stop writing.
//
// Other lines, blank ones aside, are ignored and reported at WARNING to the logger of an open
// port that was given one, each once whichever ports share the FIFO: the line made printable
// (quoted, control bytes and invalid UTF-8 escaped) and cut to its first 80 bytes. Of a
// flood of them only the first 5 are logged; later ones are counted, and the count is logged
// as "<n> more button lines ignored" at most once a minute (a minute after the first report,
// then after each count). After a minute with none ignored the next ones are logged again.
// The reader calls the logger and the port's clock; the port's Close waits for such a call.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halGPIO/inputs/inputs.hpp"
#include "internal/platform/clock.hpp"

namespace inputs {

// The edge a FIFO line stands for: "press Up" → {Falling, Up}. Blanks around and between
// the two words do not matter, nor the case of "press"/"release"; nothing for any other line.
struct KeyLine {
  Direction SignalDirection;
  buttons::ID ID;
};
std::optional<KeyLine> ParseKeyLine(std::string_view line);

class KeyFifo;

class KeyPort final : public GPIOPort {
 public:
  // Joins (or starts) the reader of the FIFO at fifoPath (the board's /run/buttons under
  // the device root). The FIFO is opened for reading and writing without blocking, so
  // opening never waits for a writer and writers may come and go. Error:
  // "error initializing new chip: ..." when it is missing or not a FIFO. The clock stamps the
  // events; with a logger, ignored lines are reported to it (timed by the clock) while the
  // port is open. Both must outlive the port.
  static helpers::Result<std::shared_ptr<KeyPort>> Open(
      int chip, std::string_view consumer, const std::string& fifoPath,
      platform::Clock& clock = platform::DefaultClock(), dbg::Logger* logger = nullptr);

  ~KeyPort() override;
  KeyPort(const KeyPort&) = delete;
  KeyPort& operator=(const KeyPort&) = delete;

  // Registers the handler for the button `id`; the line offset only names the pad for
  // ReadPin. A line added twice gives "error initializing line: device or resource busy".
  helpers::Error AddPin(int line, buttons::ID id, Handler handler) override;
  // The level of the button added on the line.
  PinLevel ReadPin(int line) override;
  void Close() override;

 private:
  KeyPort(int chip, std::shared_ptr<KeyFifo> fifo, platform::Clock& clock);

  const int chip_;
  platform::Clock& clock_;

  std::mutex m_;                   // guards the fields below
  std::shared_ptr<KeyFifo> fifo_;  // none once closed
  std::map<int, buttons::ID> pins_;
};

}  // namespace inputs
