#include "internal/platform/fileWrite.hpp"

#include <cerrno>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/osError.hpp"

namespace platform {

helpers::Error WriteAll(int fd, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return helpers::PathError("write", path, n < 0 ? errno : EIO);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

helpers::Error WriteWholeFile(const std::string& path, std::string_view data, mode_t mode) {
  if (helpers::Error err = helpers::RefuseNul("open", path)) {
    return err;
  }
  UniqueFd fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (!fd) {
    return helpers::PathError("open", path, errno);
  }
  if (helpers::Error err = WriteAll(fd.Get(), path, data)) {
    return err;
  }
  if (const int err = fd.Close(); err != 0) {
    return helpers::PathError("close", path, err);
  }
  return {};
}

}  // namespace platform
