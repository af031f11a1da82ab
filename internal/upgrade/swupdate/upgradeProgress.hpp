// The installer's progress, read from its socket while an application image is written.
//
// Start launches a reader thread that connects to the installer's Unix-domain stream socket
// (retrying once per RetryInterval while it is missing or refuses), collects the bytes,
// decodes each whole message (progressMsg.hpp) and hands it to the main loop through a
// one-slot store. Update, on the main loop, takes the waiting message as a display record,
// or declares the installation failed when the installer has been silent too long:
//   - the first message must come within 2 x MaxResponseTime (60 s) of Start, each next one
//     within MaxResponseTime (30 s) of the previous;
//   - past that, Update answers Failed once, then Done at the next call (Done straight away
//     when the last state was Failed or Successful); the limit is not renewed.
// The silence limits are measured on the injected clock.
//
// The store holds one message. A message of the same status as the one waiting replaces it;
// one of another status waits until Update has taken the waiting one, so no change of state
// is ever lost (Successful is always seen before Done). The reader ends after the message
// with status Done (6), and when Stop is called.
//
// Connection and read errors are logged at WARNING when they first appear or their text
// changes, and their end once ("connection to swupdate resolved"); a repeated error is not
// logged again.
//
// Threads and locks: the reader thread owns the connection and the byte buffer. mutex_
// guards the store, the last state and the silence limit, shared by the reader and the
// callers; threadMutex_ guards the reader thread itself (Start, Stop). Every wait of the
// reader (the retry pause, the read, the hand-over) ends at once when Stop asks it to, a
// connection attempt never waits, and Stop returns only after the reader has ended. mutex_
// is never held while logging or joining (threadMutex_ is, while Start or Stop joins the
// reader, which never takes it). All public methods are safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/upgrade/swupdate/progressMsg.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"
#include "vorrel/helpers/duration.hpp"

namespace swupdate {

struct Options {
  // Measures the silence limits; none: the system clock. Must outlive the client.
  const platform::Clock* Clock = nullptr;
  // The pause between two connection attempts.
  std::chrono::milliseconds RetryInterval{1000};
  // The longest silence after a message (twice that before the first one).
  helpers::Duration MaxResponseTime = std::chrono::seconds(30);
};

class UpgradeProgress {
 public:
  // socketPath: the installer's progress socket (the configuration's ProgressSocketPath,
  // taken under the device root by the caller). Not running; no thread yet.
  UpgradeProgress(dbg::Logger& logger, std::string socketPath, Options opts = {});
  // Stops the reader and waits for it.
  ~UpgradeProgress();
  UpgradeProgress(const UpgradeProgress&) = delete;
  UpgradeProgress& operator=(const UpgradeProgress&) = delete;

  // True until the last state handed out (or set by Stop) is Done.
  bool IsRunning() const;
  // State Initialising, the first silence limit, a fresh store and a new reader thread (a
  // previous one is stopped first).
  void Start();
  // Stops the reader and waits for it; state Done; a waiting message is dropped.
  void Stop();
  // The next record to show, or none (see above).
  std::optional<tpupgrade::UpgradeProgress> Update();

  const std::string& SocketPath() const { return socketPath_; }
  // For tests: the messages decoded by readers so far.
  std::uint64_t MessagesDecoded() const { return decoded_.load(); }

 private:
  class Reader;

  void stopReader();
  // Puts the report in the store; waits first while a report of another status waits.
  // False when stopped meanwhile (the report is dropped).
  bool handOver(const ProgressReport& report, const std::stop_token& stop);

  dbg::Logger& logger_;
  const std::string socketPath_;
  const platform::Clock& clock_;
  const std::chrono::milliseconds retryInterval_;
  const helpers::Duration maxResponseTime_;

  mutable std::mutex mutex_;
  std::condition_variable_any taken_;  // a waiting report was taken (or dropped)
  bool hasReport_ = false;
  ProgressReport report_;
  tpupgrade::UpgradeState lastState_ = tpupgrade::UpgradeState::Done;
  platform::SteadyTime timeout_{};

  std::mutex threadMutex_;
  std::jthread reader_;

  std::atomic<std::uint64_t> decoded_{0};
};

}  // namespace swupdate
