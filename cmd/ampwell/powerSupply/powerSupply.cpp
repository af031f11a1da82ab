/*
 * Reads the USB-C power attribute file as a current and a voltage, and watches it with inotify on
 * a background thread. Monitor creates a non-blocking inotify descriptor and a wake descriptor and
 * hands both to a jthread that runs watch. watch polls both descriptors, drains event batches with
 * readEvents, and after each write reads Settings again, handing the result to Events or a failure
 * to FatalError. Stopping either the caller's token or the thread's own token signals the wake
 * descriptor, which is how Close breaks a blocked poll. Monitor and Close share thread_ under m_.
 */
#include "cmd/ampwell/powerSupply/powerSupply.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "internal/platform/wakeFd.hpp"
#include "vorrel/helpers/files.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace powerSupply {
namespace {

// The longest a USB-C power file can sensibly be; more is not read.
constexpr std::size_t kMaxFileSize = 256;

helpers::Result<std::string> readAll(const std::string& path) {
  return helpers::ReadFile(path, kMaxFileSize);
}

// Builds the whole line, newline included, and writes it in a single call.
void stderrLine(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// What one read of the notification descriptor found.
struct Batch {
  bool write = false;     // some event includes a write of the file
  bool overflow = false;  // the kernel dropped events
  bool failed = false;    // the descriptor cannot be read any more
  int err = 0;            // the read's error number when failed
};

// Drains the non-blocking descriptor until EAGAIN and merges the flags of every event. EINTR
// retries; any other error sets failed with its errno; a zero-length read sets failed with err 0.
// The buffer is aligned for inotify_event so the cast is valid.
Batch readEvents(int fd) {
  Batch b;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno != EAGAIN) {
        b.failed = true;
        b.err = errno;
      }
      return b;
    }
    if (n == 0) {
      b.failed = true;
      return b;
    }
    // Each record is a fixed header followed by ev->len name bytes; the walk stops once less than
    // a header remains.
    for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
      if ((ev->mask & IN_MODIFY) != 0) {
        b.write = true;
      }
      if ((ev->mask & IN_Q_OVERFLOW) != 0) {
        b.overflow = true;
      }
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
}

}  // namespace

// A null sink is replaced by stderrLine, so errorLines_ is always callable.
PowerSupply::PowerSupply(std::string path, ErrorLineSink errorLines)
    : path_(std::move(path)), errorLines_(errorLines ? std::move(errorLines) : stderrLine) {
}

// Joining here matters: the thread pushes into events_ and fatalErr_, which are destroyed after
// this body runs.
PowerSupply::~PowerSupply() {
  Close();
}

helpers::Result<Settings> PowerSupply::Settings() const {
  auto content = readAll(path_);
  if (!content) {
    return helpers::Fail(helpers::Wrapf(content.error(), "reading {}", path_));
  }
  // Splits on a single blank: "1500  9000" gives three parts (the middle one empty), and "" gives
  // one. A trailing newline stays in the second part, so "1500 9000\n" fails as an invalid
  // voltage.
  const std::vector<std::string_view> parts = helpers::Split(*content, " ");
  if (parts.size() != 2) {
    return helpers::Fail(
        helpers::Errorf("invalid number of attributes. Expect 2, Got {}", parts.size()));
  }
  // Whole ints only: a value that does not fit is refused rather than cut.
  auto mA = helpers::ParseInt(parts[0], 10, 32);
  if (!mA) {
    return helpers::Fail(helpers::Wrapf(mA.error(), "invalid current {}", parts[0]));
  }
  auto mV = helpers::ParseInt(parts[1], 10, 32);
  if (!mV) {
    return helpers::Fail(helpers::Wrapf(mV.error(), "invalid voltage {}", parts[1]));
  }
  // The casts cannot lose data, because both values were parsed to fit in 32 bits.
  return powerSupply::Settings{static_cast<int>(*mA), static_cast<int>(*mV)};
}

helpers::Error PowerSupply::Monitor(std::stop_token stop) {
  // The lock is held across the whole setup, so two concurrent calls cannot both start a thread.
  std::lock_guard lock(m_);
  if (thread_.joinable()) {
    return helpers::Error::New("already monitoring");
  }
  // IN_NONBLOCK lets readEvents drain the descriptor until EAGAIN instead of blocking.
  platform::UniqueFd ifd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!ifd) {
    return helpers::Wrap(helpers::Error::New(helpers::ErrnoText(errno)), "getting fs watcher");
  }
  // On an early return, ifd's destructor closes the inotify descriptor.
  if (::inotify_add_watch(ifd.Get(), path_.c_str(),
                          IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
    return helpers::Wrap(helpers::Error::New(helpers::ErrnoText(errno)), "adding path to watcher");
  }
  auto wake = platform::WakeFd::Create();
  if (!wake) {
    return helpers::Wrap(wake.error(), "getting fs watcher");
  }
  // The thread owns both descriptors; they close when it ends.
  thread_ = std::jthread(
      [this, stop, ifd = std::move(ifd), wake = std::move(*wake)](std::stop_token own) {
        // Either token ends the thread; both wake its wait.
        std::stop_source combined;
        std::stop_callback byOwner(own, [&combined] { combined.request_stop(); });
        std::stop_callback byCaller(stop, [&combined] { combined.request_stop(); });
        // If a token is already stopped, its callback runs at construction, so the wake descriptor
        // is signalled before watch first polls and the thread ends at once. A default caller
        // token never stops.
        std::stop_callback waker(combined.get_token(), [&wake] { wake.Wake(); });
        watch(combined.get_token(), ifd.Get(), wake.Fd());
      });
  return {};
}

void PowerSupply::Close() {
  std::jthread t;
  {
    std::lock_guard lock(m_);
    // The thread is moved out under the lock and joined outside it, so m_ is not held while
    // waiting. thread_ is left empty, so a second Close does nothing.
    t = std::move(thread_);
  }
  // The jthread's destructor asks it to stop and joins it.
}

void PowerSupply::watch(std::stop_token stop, int inotifyFd, int wakeFd) {
  // Logs a timestamped errno line only when err is non-zero, then always pushes
  // kWatcherClosedMessage, waiting until it is taken or stop is requested.
  auto sourceFailed = [&](int err) {
    if (err != 0) {
      errorLines_(helpers::FormatLocal(platform::DefaultClock().Now(), "2006/01/02 15:04:05") +
                  " error: " + helpers::ErrnoText(err));
    }
    fatalErr_.Push(helpers::Error::New(kWatcherClosedMessage), stop);
  };
  for (;;) {
    pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    // Stop is checked first, so a wake-up is never handled as a file event.
    if (stop.stop_requested()) {
      return;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      sourceFailed(errno);
      return;
    }
    // Error flags on the inotify descriptor end the thread without an errno line.
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      sourceFailed(0);
      return;
    }
    // Readiness on the wake descriptor alone, without a stop request, just loops.
    if ((fds[0].revents & POLLIN) == 0) {
      continue;
    }
    const Batch b = readEvents(inotifyFd);
    // An overflow is only logged; the batch is still handled using whatever write flag it set.
    if (b.overflow) {
      errorLines_(helpers::FormatLocal(platform::DefaultClock().Now(), "2006/01/02 15:04:05") +
                  " error: queue or buffer overflow");
    }
    if (b.failed) {
      sourceFailed(b.err);
      return;
    }
    // A chmod, for example, raises only IN_ATTRIB and is skipped.
    if (!b.write) {
      continue;  // attribute changes, removal: nothing to read
    }
    // A read that fails gets one more try after settle. Example: the truncating open raises
    // IN_MODIFY, the empty file splits into one part and fails, settle waits for the content write
    // to go quiet, and the re-read gets "2000 15000".
    auto settings = Settings();
    if (!settings) {
      if (!settle(stop, inotifyFd, wakeFd)) {
        if (!stop.stop_requested()) {
          sourceFailed(0);
        }
        return;
      }
      settings = Settings();
    }
    // When the re-read also fails, that parse error itself, not the watcher-closed message, goes
    // to FatalError, and the thread ends.
    if (!settings) {
      fatalErr_.Push(settings.error(), stop);
      return;
    }
    // Push returns false on stop, which ends the thread without delivering.
    if (!events_.Push(*settings, stop)) {
      return;
    }
  }
}

// Each poll waits up to kSettleTime; a timeout means the file went quiet. Events that arrive are
// drained and the wait starts over, for at most one second, after which it returns true anyway so
// the re-read still happens.
bool PowerSupply::settle(std::stop_token stop, int inotifyFd, int wakeFd) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(1);
  const int quietMs = static_cast<int>(duration_cast<milliseconds>(kSettleTime).count());
  while (steady_clock::now() < deadline) {
    pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, quietMs);
    if (stop.stop_requested()) {
      return false;
    }
    if (n == 0) {
      return true;  // quiet
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return false;
    }
    // Draining is needed: unread events would leave POLLIN set, and poll would never time out.
    if ((fds[0].revents & POLLIN) != 0 && readEvents(inotifyFd).failed) {
      return false;
    }
  }
  return true;
}

}  // namespace powerSupply
