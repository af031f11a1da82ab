/*
 * Runs a simulated head on a pseudo-terminal. Start opens the terminal pair plus the optional
 * control FIFO, log file and symbolic link, then starts one thread running run(). That thread
 * polls the stop eventfd, the master side and the FIFO. Bytes from the master go to head_, which
 * returns request/reply exchanges, and handle() writes each reply back with the current faults
 * applied. head_, faults_ and log_ are shared with callers of the public methods under m_, and
 * Stop writes the eventfd, joins the thread and undoes what open() made.
 */
#include "tools/headsim/simulator.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "tools/headsim/control.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/text.hpp"

namespace headsim {

namespace {

// How long a partial request may wait for the rest before it is given up.
constexpr auto kStall = std::chrono::milliseconds(500);
// How long a reply may wait for room in the terminal's buffer.
constexpr auto kWriteTimeout = std::chrono::milliseconds(1000);

// Must be called right after the failing call, before anything else can change errno.
helpers::Error osError(std::string_view op) {
  return helpers::Errorf("{}: {}", op, helpers::ErrnoText(errno));
}

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Raw mode on both ends means no byte is translated, echoed or taken as a signal or line edit;
// with VMIN 1 and VTIME 0 a read returns as soon as one byte is there.
helpers::Error makeRaw(int fd, std::string_view what) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return osError(fmt::format("tcgetattr {}", what));
  ::cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return osError(fmt::format("tcsetattr {}", what));
  return {};
}

// readlink does not terminate the text, hence size()-1 and the explicit length. An error, for
// instance when the path is not a link, gives an empty string, which never equals a slave path.
std::string readLink(const std::string& path) {
  std::array<char, PATH_MAX> buf{};
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
  return n < 0 ? std::string() : std::string(buf.data(), static_cast<std::size_t>(n));
}

}  // namespace

// The clock and the seed come from options; a zero Seed draws a fresh random seed, so only a
// non-zero seed repeats the noise bytes.
Simulator::Simulator(Profile profile, Options options)
    : options_(std::move(options)),
      clock_(options_.Clock ? *options_.Clock : platform::DefaultClock()),
      random_(options_.Seed ? options_.Seed : std::random_device{}()),
      head_(std::move(profile), clock_) {
}

// An empty channel list is refused here as well, for profiles built in code. After a failed open,
// Stop closes whatever was opened and removes any FIFO it created. The thread starts only once
// every resource exists, and it holds a raw pointer, so Stop and the destructor join it before the
// Simulator goes away.
helpers::Result<std::unique_ptr<Simulator>> Simulator::Start(Profile profile, Options options) {
  if (profile.Channels.empty()) {
    return helpers::Fail(helpers::Errorf("profile has no channels"));
  }
  std::unique_ptr<Simulator> sim(new Simulator(std::move(profile), std::move(options)));
  if (auto err = sim->open()) {
    sim->Stop();
    return helpers::Fail(err);
  }
  sim->thread_ = std::thread([s = sim.get()] { s->run(); });
  return sim;
}

helpers::Error Simulator::open() {
  // posix_openpt, grantpt and unlockpt must run in this order before the slave can be opened.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return osError("posix_openpt");
  if (::grantpt(master_) != 0) return osError("grantpt");
  if (::unlockpt(master_) != 0) return osError("unlockpt");
  std::array<char, 128> name{};
  if (::ptsname_r(master_, name.data(), name.size()) != 0) return osError("ptsname");
  slavePath_ = name.data();
  // With this descriptor kept open, the master does not see a hangup when a client closes the
  // terminal.
  slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return helpers::PathError("open", slavePath_, errno);
  if (auto err = makeRaw(slave_, slavePath_)) return err;
  if (auto err = makeRaw(master_, "master")) return err;
  // The master is non-blocking so that send() can wait with a timeout and notice stop instead of
  // hanging in write.
  if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
    return osError("fcntl master");
  }
  // Stop writes it once and nothing reads it, so it stays readable and every later poll on it, in
  // run, pause or send, sees the stop.
  stopEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopEvent_ < 0) return osError("eventfd");

  if (!options_.ControlPath.empty()) {
    const std::string& p = options_.ControlPath;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      // A missing path is created with mode 0660 and marked for removal by Stop; an existing FIFO
      // is reused and left in place.
      if (errno != ENOENT) return helpers::PathError("stat", p, errno);
      if (::mkfifo(p.c_str(), 0660) != 0) return helpers::PathError("mkfifo", p, errno);
      createdFifo_ = true;
    } else if (!S_ISFIFO(st.st_mode)) {
      return helpers::Errorf("control path {} exists and is not a FIFO", p);
    }
    // Opened for writing too, so the FIFO never reads as ended between writers.
    control_ = ::open(p.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (control_ < 0) return helpers::PathError("open", p, errno);
  }
  if (!options_.LogPath.empty()) {
    // "a" appends, and "e" is the glibc flag for close-on-exec.
    logFile_ = std::fopen(options_.LogPath.c_str(), "ae");
    if (!logFile_) return helpers::PathError("open", options_.LogPath, errno);
  }
  if (!options_.LinkPath.empty()) {
    // Made beside the link and renamed over it, so the link is never missing.
    const std::string tmp = options_.LinkPath + ".headsim";
    ::unlink(tmp.c_str());
    if (::symlink(slavePath_.c_str(), tmp.c_str()) != 0) {
      return helpers::PathError("symlink", tmp, errno);
    }
    if (::rename(tmp.c_str(), options_.LinkPath.c_str()) != 0) {
      const int e = errno;
      ::unlink(tmp.c_str());
      return helpers::PathError("rename", options_.LinkPath, e);
    }
  }
  return {};
}

Simulator::~Simulator() {
  Stop();
}

// Each step checks or resets its own state, so a second call, as from the destructor after Start's
// failure path, finds nothing left to do. The link is removed only while it still points at this
// terminal, so a link since taken over by another simulator is kept.
void Simulator::Stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stopEvent_, &one, sizeof one);
    thread_.join();
  }
  if (!options_.LinkPath.empty() && !slavePath_.empty() &&
      readLink(options_.LinkPath) == slavePath_) {
    ::unlink(options_.LinkPath.c_str());
  }
  if (createdFifo_) {
    ::unlink(options_.ControlPath.c_str());
    createdFifo_ = false;
  }
  closeFd(control_);
  closeFd(stopEvent_);
  closeFd(slave_);
  closeFd(master_);
  if (logFile_) {
    std::fclose(logFile_);
    logFile_ = nullptr;
  }
}

Faults Simulator::GetFaults() const {
  std::lock_guard lock(m_);
  return faults_;
}

void Simulator::SetFaults(const Faults& faults) {
  std::lock_guard lock(m_);
  faults_ = faults;
}

StatusFlags Simulator::Status() const {
  std::lock_guard lock(m_);
  return head_.Status();
}

void Simulator::SetStatus(const StatusFlags& status) {
  std::lock_guard lock(m_);
  head_.SetStatus(status);
}

// Works on a copy of the status and stores it only if ApplyControl succeeds, all under one lock,
// so the run thread never sees a half-applied line.
helpers::Error Simulator::Control(std::string_view line) {
  std::lock_guard lock(m_);
  StatusFlags status = head_.Status();
  if (auto err = ApplyControl(line, faults_, status)) return err;
  head_.SetStatus(status);
  return {};
}

// Returns a copy, so callers can read it while the run thread keeps appending.
std::vector<Received> Simulator::Log() const {
  std::lock_guard lock(m_);
  return log_;
}

void Simulator::ClearLog() {
  std::lock_guard lock(m_);
  log_.clear();
}

HeadState Simulator::State() const {
  std::lock_guard lock(m_);
  return head_.State();
}

// The in-memory log is appended under the lock; the file is written outside it and flushed per
// line so it can be followed while running.
void Simulator::record(const Received& r) {
  {
    std::lock_guard lock(m_);
    log_.push_back(r);
  }
  if (logFile_) {
    std::fprintf(logFile_, "%s\n", r.String().c_str());
    std::fflush(logFile_);
  }
}

// Returns true once d has fully passed, and false as soon as stop is signalled or poll fails with
// anything but EINTR. The remaining time is rounded up, so 0.4 ms left waits 1 ms instead of
// becoming a zero timeout that loops without sleeping.
bool Simulator::pause(std::chrono::milliseconds d) {
  if (d <= std::chrono::milliseconds::zero()) return true;
  pollfd p{stopEvent_, POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + d;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return true;
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r > 0) return false;
    if (r < 0 && errno != EINTR) return false;
  }
}

// Writes until every byte is out, advancing the span after a partial write. On EAGAIN it waits up
// to kWriteTimeout for room, and it returns false on timeout, stop or a write error.
bool Simulator::send(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    std::array<pollfd, 2> p{{{master_, POLLOUT, 0}, {stopEvent_, POLLIN, 0}}};
    const int r = ::poll(p.data(), p.size(), static_cast<int>(kWriteTimeout.count()));
    if (r <= 0 || (p[1].revents & POLLIN)) return false;
  }
  return true;
}

// Every request is logged, including those that get no reply or a silenced one. The order is
// fixed: delay first, then the noise bytes, then the reply. Each noise byte is drawn again until
// it differs from kCommandStart and kReplyStart.
void Simulator::handle(Exchange& ex, const Faults& faults) {
  record(ex.Request);
  if (ex.Reply.empty() || faults.Silence) return;
  if (!pause(faults.Delay)) return;
  Bytes out;
  for (int i = 0; i < faults.NoiseBytes; ++i) {
    std::uint8_t b;
    do {
      b = static_cast<std::uint8_t>(random_());
    } while (b == kCommandStart || b == kReplyStart);
    out.push_back(b);
  }
  out.insert(out.end(), ex.Reply.begin(), ex.Reply.end());
  // The first half is sent, then a SplitPause wait, then the rest, so 7 bytes go as 3 then 4; a
  // one-byte reply goes whole.
  if (faults.Split && out.size() > 1) {
    const std::size_t half = out.size() / 2;
    if (!send(std::span(out).first(half)) || !pause(faults.SplitPause)) return;
    send(std::span(out).subspan(half));
    return;
  }
  send(out);
}

// Drains the non-blocking FIFO until read returns no data, then applies each complete line through
// Control. An unfinished line stays buffered for the next call, but past 4096 bytes without a
// newline the buffer is dropped so it cannot grow without bound.
void Simulator::readControl() {
  std::array<char, 512> buf{};
  for (;;) {
    const ssize_t n = ::read(control_, buf.data(), buf.size());
    if (n <= 0) break;
    controlBuffer_.append(buf.data(), static_cast<std::size_t>(n));
  }
  std::size_t nl;
  while ((nl = controlBuffer_.find('\n')) != std::string::npos) {
    const std::string line = controlBuffer_.substr(0, nl);
    controlBuffer_.erase(0, nl + 1);
    const helpers::Error err = Control(line);
    // Empty lines are applied but not logged.
    if (logFile_ && !line.empty()) {
      const std::string stamp =
          helpers::FormatTime(clock_.Now(), "2006-01-02T15:04:05.000Z07:00", helpers::Zone::UTC());
      // Quoted: the line is whatever was written to the FIFO, NUL bytes included.
      fmt::print(logFile_, "{} control {}{}\n", stamp, helpers::Quote(line),
                 err ? " (" + err.Message() + ")" : "");
      std::fflush(logFile_);
    }
  }
  if (controlBuffer_.size() > 4096) controlBuffer_.clear();
}

// The poll timeout is 100 ms only while head_ holds a partial request, so a stalled request is
// flushed about kStall after its last byte; otherwise poll blocks until data, a control line or
// stop. Faults are copied under the lock together with Receive or Flush, and replies go out after
// the lock is released, so pauses and writes never hold m_.
void Simulator::run() {
  std::array<std::uint8_t, 4096> buf{};
  auto lastByte = std::chrono::steady_clock::now();
  for (;;) {
    bool partial;
    {
      std::lock_guard lock(m_);
      partial = head_.HasPartial();
    }
    std::array<pollfd, 3> p{{{stopEvent_, POLLIN, 0}, {master_, POLLIN, 0}, {control_, POLLIN, 0}}};
    // Without a control FIFO the third entry is left out of the poll.
    const nfds_t count = control_ >= 0 ? 3 : 2;
    const int r = ::poll(p.data(), count, partial ? 100 : -1);
    if (r < 0 && errno != EINTR) return;
    if (p[0].revents & POLLIN) return;
    if (count == 3 && (p[2].revents & POLLIN)) readControl();

    std::vector<Exchange> exchanges;
    Faults faults;
    if (p[1].revents & POLLIN) {
      const ssize_t n = ::read(master_, buf.data(), buf.size());
      if (n > 0) {
        lastByte = std::chrono::steady_clock::now();
        std::lock_guard lock(m_);
        faults = faults_;
        exchanges = head_.Receive(std::span(buf).first(static_cast<std::size_t>(n)), faults);
      }
    } else if (p[1].revents & (POLLHUP | POLLERR)) {
      // Cannot happen while the own slave descriptor is open; do not spin if it does.
      if (!pause(std::chrono::milliseconds(50))) return;
    }
    if (partial && std::chrono::steady_clock::now() - lastByte > kStall) {
      // Reset so that the next flush waits another full kStall.
      lastByte = std::chrono::steady_clock::now();
      std::lock_guard lock(m_);
      faults = faults_;
      auto more = head_.Flush(faults);
      exchanges.insert(exchanges.end(), std::make_move_iterator(more.begin()),
                       std::make_move_iterator(more.end()));
    }
    // When a read and a flush both happen in one pass, all exchanges use the faults copied last.
    for (Exchange& ex : exchanges) {
      handle(ex, faults);
    }
  }
}

}  // namespace headsim
