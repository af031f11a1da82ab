// The USB-C supply as the charging program sees it: the current and voltage the port
// negotiated with the supply, read from one attribute file, and a watcher thread that
// reports every change of that file.
#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace powerSupply {

// The USB-C power file on the board: "<mA> <mV>", exactly two decimal integers and one
// blank, no line end.
inline constexpr const char* kTypecPowerFile = "/sys/class/typec/port0/device/typec_power";

// What the USB-C port negotiated: the current limit (mA) and the voltage (mV).
struct Settings {
  int MaxChgCurrent = 0;
  int MaxChgVoltage = 0;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The fatal error put into FatalError when the watcher's event source fails.
inline constexpr const char* kWatcherClosedMessage = "PowerSupply watcher unexpectedly closed";

// Receives the watcher's non-fatal error lines (the default writes them to standard error).
using ErrorLineSink = std::function<void(std::string_view line)>;

class PowerSupply {
 public:
  explicit PowerSupply(std::string path = platform::DevicePath(kTypecPowerFile),
                       ErrorLineSink errorLines = {});
  // Stops and joins the watcher thread.
  ~PowerSupply();
  PowerSupply(const PowerSupply&) = delete;
  PowerSupply& operator=(const PowerSupply&) = delete;

  // Reads the file once, taking its content as it is (not trimmed). Errors:
  //   reading <path>: <cause>
  //   invalid number of attributes. Expect 2, Got <n>
  //   invalid current <part>: <cause>
  //   invalid voltage <part>: <cause>
  helpers::Result<powerSupply::Settings> Settings() const;

  // Watches the file and starts the watcher thread, which lives until `stop` or Close, or
  // until its event source fails or a re-read fails (both reported on FatalError). On each
  // write of the file the settings are read again and handed over on Events, waiting until
  // they are taken. A read that fails straight after a write is tried once more when the
  // writes have settled (none for 50 ms), so a file caught between truncation and the new
  // content is not taken for a broken one. Errors:
  //   getting fs watcher: <cause>
  //   adding path to watcher: <cause>
  // and "already monitoring" on a second call.
  helpers::Error Monitor(std::stop_token stop = {});

  // Hand-over queues (capacity 0), read by the main loop. They exist from construction on.
  helpers::BoundedQueue<powerSupply::Settings>& Events() { return events_; }
  helpers::BoundedQueue<helpers::Error>& FatalError() { return fatalErr_; }

  // Stops the watcher thread and waits for it. Later calls do nothing.
  void Close();

  const std::string& Path() const { return path_; }

  // How long the file must stay unwritten before a failed read is tried again.
  static constexpr helpers::Duration kSettleTime = std::chrono::milliseconds(50);

 private:
  void watch(std::stop_token stop, int inotifyFd, int wakeFd);
  // Waits until no event has come for kSettleTime (at most a second); false on stop or
  // when the event source fails.
  bool settle(std::stop_token stop, int inotifyFd, int wakeFd);

  const std::string path_;
  const ErrorLineSink errorLines_;
  helpers::BoundedQueue<powerSupply::Settings> events_{0};
  helpers::BoundedQueue<helpers::Error> fatalErr_{0};

  std::mutex m_;  // guards thread_ (Monitor and Close)
  std::jthread thread_;
};

}  // namespace powerSupply
