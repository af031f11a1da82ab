#include "internal/watchdog/notifier.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/osError.hpp"

namespace watchdog {
namespace {

constexpr int kAttempts = 5;

// The variable's value, or an empty text when it is unset.
std::string_view lookup(const EnvLookup& env, const char* name) {
  const char* value = env(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

}  // namespace

EnvLookup ProcessEnv() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

PidLookup ProcessPid() {
  return [] { return static_cast<int>(::getpid()); };
}

SystemdNotifier::SystemdNotifier(EnvLookup env, PidLookup pid)
    : env_(std::move(env)), pid_(std::move(pid)) {
}

helpers::Error SystemdNotifier::Feed() {
  return notify("WATCHDOG=1");
}

helpers::Error SystemdNotifier::Ready() {
  return notify("READY=1");
}

helpers::Error SystemdNotifier::StopWatch() {
  return notify("STOPPING=1");
}

helpers::Result<helpers::Duration> SystemdNotifier::StartWatch() {
  const std::string_view usecText = lookup(env_, "WATCHDOG_USEC");
  if (usecText.empty()) {
    return helpers::Duration::zero();
  }
  const auto usec = helpers::Atoi(usecText);
  if (!usec) {
    return helpers::Fail(helpers::Errorf("error converting WATCHDOG_USEC: {}", usec.error()));
  }
  if (*usec <= 0) {
    return helpers::Fail(helpers::Error::New("error WATCHDOG_USEC must be a positive number"));
  }
  // A count beyond the range of a nanosecond duration is taken as the longest one.
  constexpr auto kMaxUsec = std::numeric_limits<helpers::Duration::rep>::max() / 1000;
  const helpers::Duration interval =
      *usec > kMaxUsec ? helpers::Duration::max() : helpers::Duration{*usec * 1000};

  const std::string_view pidText = lookup(env_, "WATCHDOG_PID");
  if (pidText.empty()) {
    return interval;
  }
  const auto pid = helpers::Atoi(pidText);
  if (!pid) {
    return helpers::Fail(helpers::Errorf("error converting WATCHDOG_PID: {}", pid.error()));
  }
  if (*pid != pid_()) {
    return helpers::Duration::zero();
  }
  return interval;
}

helpers::Error SystemdNotifier::notify(const char* state) const {
  helpers::Error err;
  for (int i = 0; i < kAttempts; ++i) {
    err = sendOnce(state);
    if (!err) {
      return {};
    }
  }
  return err;
}

helpers::Error SystemdNotifier::sendOnce(const char* state) const {
  // Read on every attempt, as the socket may be named only later.
  const std::string_view name = lookup(env_, "NOTIFY_SOCKET");
  if (name.empty()) {
    return {};
  }

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // An abstract name has no terminating NUL; a path needs room for one.
  const bool abstract = name.front() == '@';
  if (name.size() > sizeof(addr.sun_path) - (abstract ? 0 : 1)) {
    return helpers::Errorf("dial unixgram {}: {}", name, helpers::ErrnoText(EINVAL));
  }
  std::memcpy(addr.sun_path, name.data(), name.size());
  if (abstract) {
    addr.sun_path[0] = '\0';
  }
  const auto addrLen =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));

  // Closed when the attempt ends, however it ends.
  const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    return helpers::Errorf("dial unixgram {}: socket: {}", name, helpers::ErrnoText(errno));
  }
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), addrLen) != 0) {
    return helpers::Errorf("dial unixgram {}: connect: {}", name, helpers::ErrnoText(errno));
  }
  // Never blocks: a service manager that does not read its socket must not hold up the
  // caller (the keep-alive thread has to stay stoppable).
  const std::size_t size = std::strlen(state);
  const ssize_t sent = ::send(fd.Get(), state, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0) {
    return helpers::Errorf("write unixgram {}: send: {}", name, helpers::ErrnoText(errno));
  }
  if (static_cast<std::size_t>(sent) != size) {
    return helpers::Errorf("write unixgram {}: short write", name);
  }
  return {};
}

}  // namespace watchdog
