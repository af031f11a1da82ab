// The service manager's side of the watchdog: readiness, keep-alives and the stopping
// notice, sent as text datagrams to the socket the service manager names in NOTIFY_SOCKET.
#pragma once

#include <functional>

#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace watchdog {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Sends the keep-alive.
  virtual helpers::Error Feed() = 0;
  // Sends the readiness notice.
  virtual helpers::Error Ready() = 0;
  // The watchdog interval the service manager runs for this process; zero when it runs none.
  virtual helpers::Result<helpers::Duration> StartWatch() = 0;
  // Sends the stopping notice.
  virtual helpers::Error StopWatch() = 0;
};

// Looks up an environment variable; nullptr when it is not set.
using EnvLookup = std::function<const char*(const char*)>;
// The id of this process.
using PidLookup = std::function<int()>;

// The process environment and process id.
EnvLookup ProcessEnv();
PidLookup ProcessPid();

// Notices as "READY=1", "WATCHDOG=1" and "STOPPING=1" datagrams on a fresh AF_UNIX datagram
// socket each, to NOTIFY_SOCKET: a file system path, or an abstract socket name when it
// starts with "@". When NOTIFY_SOCKET is unset nothing is sent and nothing fails. A notice is
// tried up to 5 times in a row; the error of the last attempt is returned.
class SystemdNotifier final : public Notifier {
 public:
  explicit SystemdNotifier(EnvLookup env = ProcessEnv(), PidLookup pid = ProcessPid());

  helpers::Error Feed() override;
  helpers::Error Ready() override;
  // From WATCHDOG_USEC (microseconds, positive); zero when it is unset, or when WATCHDOG_PID
  // is set and names another process.
  helpers::Result<helpers::Duration> StartWatch() override;
  helpers::Error StopWatch() override;

 private:
  helpers::Error notify(const char* state) const;
  helpers::Error sendOnce(const char* state) const;

  EnvLookup env_;
  PidLookup pid_;
};

}  // namespace watchdog
