#include "internal/platform/wakeFd.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "vorrel/helpers/osError.hpp"

namespace platform {

helpers::Result<WakeFd> WakeFd::Create() {
  UniqueFd fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!fd) {
    return helpers::Fail(helpers::Error::New(helpers::ErrnoText(errno)));
  }
  return WakeFd(std::move(fd));
}

void WakeFd::Wake() const noexcept {
  const int saved = errno;
  const std::uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(fd_.Get(), &one, sizeof one);
  } while (n < 0 && errno == EINTR);
  // EAGAIN: the counter is at its limit, so the descriptor is readable already.
  errno = saved;
}

void WakeFd::Drain() const noexcept {
  const int saved = errno;
  std::uint64_t count = 0;
  ssize_t n;
  do {
    n = ::read(fd_.Get(), &count, sizeof count);
  } while (n < 0 && errno == EINTR);
  // EAGAIN: nothing was pending. One read of an eventfd takes the whole counter.
  errno = saved;
}

}  // namespace platform
