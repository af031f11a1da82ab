// Whether the USB device port is attached to a host, from the state file of the board's USB
// device controller ("not attached" means no host). Polled from the main loop; the state
// file is read on every pass until it has been read once, and after that only when the file
// watcher reports a change.
//
// Attribute files belong to the kernel: a missing one is an error, never created here.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "internal/common/fileWatcher.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halDevicefile/halDevicefile.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halUSB {

// What the USB state needs of a file watcher.
using filewatcher = common::FileWatching;

// The controller state that means no host is attached.
inline constexpr const char* kNotAttached = "not attached";

class USB {
 public:
  // `stateFile` is the controller's state file; without a watcher Update does nothing.
  USB(dbg::Logger& logger, std::string stateFile, std::unique_ptr<filewatcher> watcher);

  USB(const USB&) = delete;
  USB& operator=(const USB&) = delete;

  // One main-loop pass: takes a watcher event and re-reads the state file when it has not
  // been read yet or the file changed. A state that differs from the last one (not connected
  // at first) is logged at INFO; a new watcher error at DEBUG. Always returns no error.
  helpers::Error Update();

  // True once a read has shown an attached host, until one shows none. Safe from any
  // thread.
  bool IsConnected() const { return usbState_.connected.load(); }

  // Closes the watcher and drops it (Update does nothing after); its close error, none
  // when there was no watcher.
  helpers::Error Close();

 private:
  struct connectionState {
    connectionState(dbg::Logger& l, std::string stateFile, std::unique_ptr<filewatcher> w)
        : logger(l), fileLocation(std::move(stateFile)), watcher(std::move(w)) {}

    dbg::Logger& logger;
    halDevicefile::DeviceFile fileLocation;
    // Set by the first successful read; until then the file is read on every pass.
    bool retrieved = false;
    // Written by the main loop, read by the display.
    std::atomic<bool> connected{false};
    std::unique_ptr<filewatcher> watcher;
    std::shared_ptr<common::FileWatcherState> data;
    helpers::Error err;  // the last watcher error logged

    void update();
  };

  connectionState usbState_;
};

// A USB state on `stateFile`, watched by a file watcher named "usbState" in notification
// mode without an initial poll. A watcher that cannot watch the file is logged by the
// watcher and kept; the state file is then read until one read succeeds, and not after.
std::unique_ptr<USB> New(dbg::Logger& logger, std::string stateFile,
                         const platform::Clock& clock = platform::DefaultClock());

}  // namespace halUSB
