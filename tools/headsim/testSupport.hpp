// What the end-to-end tests of the head drivers and of the sensor manager share: the heads
// they simulate and their bench, a simulated head on a pseudo-terminal with the real serial
// port on the terminal's slave side. Tests only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/hal/halUART/halUART.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "tools/headsim/profile.hpp"
#include "tools/headsim/simulator.hpp"
#include "vorrel/helpers/errors.hpp"

namespace headsim::testsupport {

// A channel whose raw and display names are both name.
Channel NamedChannel(std::string name, ValueSource source, int places, ChannelType type,
                     SensorUnit unit);

// The simulated heads without their channels, which every test gives its own.
// A legacy gas head "GAS3" version 2.3, "GAS3B" 2.4 while the identity-swap fault is on.
Profile GasHead();
// A particle head speaking both protocols: serial PM-000123, name "PM head", version
// 0.4.7 (legacy "PM" 0.4), the default swap identity and a settable fan at 100 Hz.
Profile ParticleHead(SensorType type = SensorType::CUBIC_PM);

class Bench {
 public:
  // The log's stamps come from the clock.
  explicit Bench(const platform::Clock& clock = platform::DefaultClock());
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Starts the simulator with the profile and opens the port on its terminal. The device
  // root variable is unset until the bench goes, so that the port takes the slave path as
  // it is.
  helpers::Error Start(Profile profile);
  // Closes the port and stops the simulator, each when started; the port's close error.
  helpers::Error Stop();

  // Both only after a successful Start.
  Simulator& Sim() const { return *sim_; }
  halUART::UART& Port() const { return *port_; }

  // The requests the head received, from the given position of its log on.
  std::vector<std::string> Commands(std::size_t from = 0) const;
  // The present end of the head's log, a position for Commands.
  std::size_t Mark() const;
  // The log lines at level error.
  std::vector<std::string> ErrorLines() const;
  // The head's log and the log's lines, for failure messages.
  std::string Trace() const;

  ::testsupport::MemorySink Sink;
  logging::Logger Log;

 private:
  std::optional<::testsupport::DeviceRootGuard> deviceRoot_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<halUART::UART> port_;
};

}  // namespace headsim::testsupport
