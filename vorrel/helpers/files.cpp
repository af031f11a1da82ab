/*
 * Reads descriptors and small files whole. ReadToEnd calls read() into a 4096-byte buffer until
 * end of file, the limit, or a read that would wait when WouldBlock::Ends was asked for; an
 * interrupted read is made again. ReadFile refuses a path holding a NUL, opens the file
 * non-blocking, reads it with WouldBlock::Ends and closes the descriptor whether or not the read
 * failed.
 */
#include "vorrel/helpers/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vorrel/helpers/osError.hpp"

namespace helpers {

Result<std::string> ReadToEnd(int fd, const std::string& path, std::size_t limit,
                              WouldBlock wouldBlock) {
  std::string out;
  char buf[4096];
  while (out.size() < limit) {
    // Each read asks for no more than is left below limit, so out never grows past it; a limit of
    // 0 reads nothing.
    const std::size_t want = std::min(sizeof buf, limit - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // With WouldBlock::Fails, EAGAIN falls through to the error below like any other failure.
      if (errno == EAGAIN && wouldBlock == WouldBlock::Ends) {
        break;  // nothing more to read now
      }
      return Fail(PathError("read", path, errno));
    }
    if (n == 0) {
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Result<std::string> ReadFile(const std::string& path, std::size_t maxBytes) {
  if (Error err = RefuseNul("open", path)) {
    return Fail(err);
  }
  // Non-blocking, so that a FIFO in place of a file cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return Fail(PathError("open", path, errno));
  }
  // The result is kept so the descriptor can be closed before it is returned, on success and
  // failure alike.
  Result<std::string> out = ReadToEnd(fd, path, maxBytes, WouldBlock::Ends);
  ::close(fd);
  return out;
}

}  // namespace helpers
