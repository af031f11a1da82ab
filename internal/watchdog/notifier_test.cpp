/*
 * Tests SystemdNotifier against a real datagram socket bound by NotifyListener. The fixture
 * supplies an environment held in a map, so the process environment is left alone. It also counts
 * NOTIFY_SOCKET lookups, and because sendOnce reads that variable once per attempt, the count
 * shows how many attempts were made. StartWatch is checked against a table of WATCHDOG_USEC and
 * WATCHDOG_PID values. WatchdogOverSocket then runs a Watchdog, with a fake clock and an in-memory
 * log sink, over the same kind of socket.
 */
#include "internal/watchdog/notifier.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/watchdog/watchdog.hpp"

namespace watchdog {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A datagram socket standing in for the service manager's notification socket, bound to a
// path in a temporary directory or to an abstract name.
class NotifyListener {
 public:
  // Binds `name`: a path, or an abstract name when it starts with "@".
  explicit NotifyListener(const std::string& name) : name_(name) {
    // An abstract name has its leading '@' replaced by a NUL and is bound without a terminator. A
    // path counts one more byte, the NUL that the zeroed address already holds after it.
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.data(), name.size());
    socklen_t len = offsetof(sockaddr_un, sun_path) + name.size();
    if (name.front() == '@') {
      addr.sun_path[0] = '\0';
    } else {
      ++len;
    }
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  }
  // Only a path leaves a file behind, so only a path is unlinked.
  ~NotifyListener() {
    ::close(fd_);
    if (name_.front() != '@') {
      ::unlink(name_.c_str());
    }
  }
  bool Bound() const { return bound_; }

  // The next datagram, waiting at most `timeout` for it.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = 0ms) {
    pollfd p{fd_, POLLIN, 0};
    // With the default zero timeout, poll returns at once, so a missing datagram gives nullopt
    // instead of blocking.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) {
      return std::nullopt;
    }
    char buf[256];
    const ssize_t n = ::recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
    if (n < 0) {
      return std::nullopt;
    }
    return std::string(buf, static_cast<std::size_t>(n));
  }

  // Every datagram already queued.
  std::vector<std::string> Drain() {
    std::vector<std::string> out;
    // Receive waits for no time here, so Drain stops at the first empty poll and returns only what
    // is already queued.
    while (auto d = Receive()) {
      out.push_back(*d);
    }
    return out;
  }

 private:
  std::string name_;
  int fd_ = -1;
  bool bound_ = false;
};

class NotifierTest : public ::testing::Test {
 protected:
  // An environment of the test's own: the process environment is left alone.
  EnvLookup env() {
    // The returned pointer points into the map entry, so it stays valid while that entry is
    // unchanged.
    return [this](const char* name) -> const char* {
      if (std::string_view(name) == "NOTIFY_SOCKET") {
        ++socketLookups_;
      }
      auto it = env_.find(name);
      return it == env_.end() ? nullptr : it->second.c_str();
    };
  }

  SystemdNotifier notifier() {
    // A fixed process id makes WATCHDOG_PID comparisons independent of the real process.
    return SystemdNotifier(env(), [] { return kPid; });
  }

  static constexpr int kPid = 4242;
  testsupport::TempDir dir_{"watchdog"};
  const std::string socketPath_ = dir_ / "notify";
  std::map<std::string, std::string> env_;
  int socketLookups_ = 0;
};

TEST_F(NotifierTest, NoticesArriveAsOneDatagramEach) {
  NotifyListener listener(socketPath_);
  ASSERT_TRUE(listener.Bound());
  env_["NOTIFY_SOCKET"] = socketPath_;
  auto n = notifier();

  EXPECT_FALSE(n.Ready());
  EXPECT_FALSE(n.Feed());
  EXPECT_FALSE(n.StopWatch());
  EXPECT_THAT(listener.Drain(), ElementsAre("READY=1", "WATCHDOG=1", "STOPPING=1"));
}

TEST_F(NotifierTest, AbstractSocketName) {
  const std::string name = "@kestle-watchdog-test-" + std::to_string(::getpid());
  NotifyListener listener(name);
  ASSERT_TRUE(listener.Bound());
  env_["NOTIFY_SOCKET"] = name;
  auto n = notifier();

  EXPECT_FALSE(n.Feed());
  EXPECT_THAT(listener.Drain(), ElementsAre("WATCHDOG=1"));
}

// An unset variable and an empty one both read as an empty name, so both send nothing and succeed.
TEST_F(NotifierTest, WithoutSocketNothingIsSentAndNothingFails) {
  auto n = notifier();
  EXPECT_FALSE(n.Ready());
  env_["NOTIFY_SOCKET"] = "";
  EXPECT_FALSE(n.Feed());
  EXPECT_FALSE(n.StopWatch());
}

// Nothing is bound at this path, so every connect fails with "no such file or directory". Each of
// the five attempts reads NOTIFY_SOCKET again, which makes exactly 5 lookups.
TEST_F(NotifierTest, FailingNoticeIsTriedFiveTimes) {
  env_["NOTIFY_SOCKET"] = dir_ / "missing";
  auto n = notifier();

  const helpers::Error err = n.Feed();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "dial unixgram " + (dir_ / "missing") + ": connect: no such file or directory");
  EXPECT_EQ(socketLookups_, 5);
}

TEST_F(NotifierTest, RetryStopsAtTheFirstSuccess) {
  NotifyListener listener(socketPath_);
  ASSERT_TRUE(listener.Bound());
  // The first three attempts find no socket, the fourth finds the listener.
  auto n = SystemdNotifier(
      [&](const char* name) -> const char* {
        if (std::string_view(name) != "NOTIFY_SOCKET") {
          return nullptr;
        }
        // The string is static so the returned pointer outlives the lambda call.
        static const std::string missing = "/nonexistent/kestle/notify";
        return ++socketLookups_ <= 3 ? missing.c_str() : socketPath_.c_str();
      },
      [] { return kPid; });

  EXPECT_FALSE(n.Ready());
  // The fourth lookup names the listener, the send succeeds, and the loop ends with no fifth
  // attempt.
  EXPECT_EQ(socketLookups_, 4);
  EXPECT_THAT(listener.Drain(), ElementsAre("READY=1"));
}

TEST_F(NotifierTest, OverlongSocketPathIsAnError) {
  // 201 bytes do not fit in sun_path. The length check fails with EINVAL before any socket is
  // opened.
  env_["NOTIFY_SOCKET"] = "/" + std::string(200, 'x');
  auto n = notifier();
  const helpers::Error err = n.Ready();
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), ::testing::EndsWith(": invalid argument"));
}

// "+1500" is accepted with its sign and gives 1500 µs. A PID of "1" differs from kPid, so the
// result is zero. The largest 64-bit value exceeds the microsecond limit and is clamped to
// Duration::max.
TEST_F(NotifierTest, StartWatchReadsTheEnvironment) {
  const std::string self = std::to_string(kPid);
  const struct {
    std::optional<std::string> usec, pid;
    helpers::Duration want;
    std::string err;
  } cases[] = {
      {std::nullopt, std::nullopt, 0s, ""},
      {"", std::nullopt, 0s, ""},
      // Without WATCHDOG_USEC the PID is not looked at.
      {std::nullopt, "junk", 0s, ""},
      {"30000000", std::nullopt, 30s, ""},
      {"30000000", "", 30s, ""},
      {"+1500", self, 1500us, ""},
      {"30000000", "1", 0s, ""},
      {"x", std::nullopt, 0s,
       R"(error converting WATCHDOG_USEC: strconv.Atoi: parsing "x": invalid syntax)"},
      {"99999999999999999999", std::nullopt, 0s,
       R"(error converting WATCHDOG_USEC: strconv.Atoi: parsing "99999999999999999999": value out of range)"},
      {"0", std::nullopt, 0s, "error WATCHDOG_USEC must be a positive number"},
      {"-5", self, 0s, "error WATCHDOG_USEC must be a positive number"},
      {"30000000", "abc", 0s,
       R"(error converting WATCHDOG_PID: strconv.Atoi: parsing "abc": invalid syntax)"},
      // The interval is checked before the PID.
      {"0", "abc", 0s, "error WATCHDOG_USEC must be a positive number"},
      // Beyond a nanosecond duration's range: the longest one, no overflow.
      {"9223372036854775807", std::nullopt, helpers::Duration::max(), ""},
  };
  for (const auto& c : cases) {
    // The environment is cleared for each case so values do not carry over between cases.
    env_.clear();
    if (c.usec) {
      env_["WATCHDOG_USEC"] = *c.usec;
    }
    if (c.pid) {
      env_["WATCHDOG_PID"] = *c.pid;
    }
    const std::string label = c.usec.value_or("<unset>") + " / " + c.pid.value_or("<unset>");
    auto got = notifier().StartWatch();
    if (c.err.empty()) {
      ASSERT_TRUE(got) << label << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want) << label;
    } else {
      ASSERT_FALSE(got) << label;
      EXPECT_EQ(got.error().Message(), c.err) << label;
    }
  }
}

TEST_F(NotifierTest, StartWatchComparesWithTheProcessId) {
  env_["WATCHDOG_USEC"] = "2000000";
  env_["WATCHDOG_PID"] = std::to_string(::getpid());
  // With the default PidLookup, the real getpid is compared, so setting WATCHDOG_PID to it returns
  // the full 2 s.
  auto got = SystemdNotifier(env()).StartWatch();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 2s);
}

// The watchdog over the real notification socket, as the service manager sees it.
class WatchdogOverSocket : public NotifierTest {
 protected:
  void SetUp() override {
    NotifierTest::SetUp();
    listener_.emplace(socketPath_);
    ASSERT_TRUE(listener_->Bound());
    env_["NOTIFY_SOCKET"] = socketPath_;
    logger_.SetLevel(logging::LogLevel::TRACE);
  }
  // The listener is closed, and its path unlinked, before the base fixture's teardown runs.
  void TearDown() override {
    listener_.reset();
    NotifierTest::TearDown();
  }

  std::optional<NotifyListener> listener_;
  testsupport::MemorySink sink_;
  testsupport::FakeClock clock_;
  logging::Logger logger_{sink_.sink(), clock_};
};

// In both cases (no WATCHDOG_USEC, and a WATCHDOG_PID naming another process) New sends READY=1
// before failing.
TEST_F(WatchdogOverSocket, NotEnabledAfterReadiness) {
  for (const auto& pid : {std::optional<std::string>{}, std::optional<std::string>{"1"}}) {
    env_.erase("WATCHDOG_USEC");
    env_.erase("WATCHDOG_PID");
    if (pid) {
      env_["WATCHDOG_USEC"] = "30000000";
      env_["WATCHDOG_PID"] = *pid;
    }
    auto n = notifier();
    auto wd = Watchdog::New(&logger_, &n, clock_);
    ASSERT_FALSE(wd);
    EXPECT_EQ(wd.error().Message(), "watchdog not enabled on OS");
    EXPECT_THAT(listener_->Drain(), ElementsAre("READY=1"));
  }
}

TEST_F(WatchdogOverSocket, ReadyKeepAlivesAndStopping) {
  env_["WATCHDOG_USEC"] = "30000000";
  auto n = notifier();
  auto wd = Watchdog::New(&logger_, &n, clock_);
  ASSERT_TRUE(wd) << wd.error().Message();
  // 15 s is half of the 30 s interval given in WATCHDOG_USEC.
  EXPECT_EQ((*wd)->MinimumWakeup(), 15s);
  EXPECT_THAT(listener_->Drain(), ElementsAre("READY=1"));

  Participant& main = (*wd)->Add("main");
  EXPECT_FALSE((*wd)->Run());
  // After Run, a keep-alive arrives within 2 s, and another follows the participant's Feed. Close
  // then sends the stopping notice.
  EXPECT_EQ(listener_->Receive(2s), "WATCHDOG=1");
  main.Feed();
  EXPECT_EQ(listener_->Receive(2s), "WATCHDOG=1");

  EXPECT_FALSE((*wd)->Close());
  EXPECT_THAT(listener_->Drain(), ElementsAre("STOPPING=1"));
}

}  // namespace
}  // namespace watchdog
