// The one owner of a file descriptor.
//
// A UniqueFd holds at most one open descriptor and closes it when it goes (or when Reset
// gives it another). It moves, never copies. Closing follows Linux: the kernel releases the
// descriptor even when close fails, EINTR included, so a close is never retried (a retry
// could close a descriptor another thread has just been given). The destructor and Reset
// ignore close errors; where a close error matters (a file just written), Close reports it.
//
// Not thread-safe: one owner uses it at a time, like any other value. The descriptor it
// hands out (Get) may of course be used from several threads, as the kernel allows.
//
// OpenFile opens a file straight into an owner.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "vorrel/helpers/osError.hpp"

namespace platform {

class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  // Takes ownership of fd; a negative value means none.
  explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  ~UniqueFd() { Reset(); }

  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset(other.Release());
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  // The descriptor, still owned; -1 when none.
  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return Valid(); }

  // Gives the descriptor up without closing it; the caller owns it from now on. -1 when none.
  [[nodiscard]] int Release() noexcept { return std::exchange(fd_, -1); }

  // Closes the held descriptor (its error ignored) and takes fd instead (negative: none).
  // Taking the descriptor already held keeps it open.
  void Reset(int fd = -1) noexcept {
    const int old = std::exchange(fd_, fd < 0 ? -1 : fd);
    if (old >= 0 && old != fd_) {
      const int saved = errno;  // a close in passing leaves the caller's errno alone
      ::close(old);
      errno = saved;
    }
  }

  // Closes the descriptor now and tells how: 0, or the error number of the failed close
  // (EIO, ENOSPC, EDQUOT, EINTR, ...). Either way the descriptor is gone and the owner
  // empty. 0 when none was held.
  [[nodiscard]] int Close() noexcept {
    const int fd = Release();
    if (fd < 0 || ::close(fd) == 0) {
      return 0;
    }
    return errno;
  }

 private:
  int fd_ = -1;
};

// Opens path with flags (O_CLOEXEC added) and mode, again when a signal interrupts the open.
// None, with errno telling why, when the open fails; a path holding a NUL byte is not
// opened (EINVAL), since open() would take only the part before it.
inline UniqueFd OpenFile(const std::string& path, int flags, mode_t mode = 0) {
  if (helpers::HoldsNul(path)) {
    errno = EINVAL;
    return UniqueFd();
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

}  // namespace platform
