/*
 * Reads and writes one attribute path, opening it anew each time. Reads go through ReadFile with a
 * 64 KiB cap and trim white space at both ends; ReadInt is built on ReadStr and WriteInt on
 * WriteStr, so the integer forms share their opening and error wrapping. Writes open the existing
 * file without creating it, truncate it and loop until the whole text is written.
 */
#include "internal/hal/halDevicefile/halDevicefile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vorrel/helpers/files.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"

namespace halDevicefile {

namespace {

// Attribute files are small; anything larger is read in part only.
constexpr std::size_t kMaxAttributeSize = 64 * 1024;

// Puts the operation and the quoted path in front of the cause, as in error reading "<path>":
// <cause>.
helpers::Error fileError(std::string_view what, const std::string& path,
                         const helpers::Error& cause) {
  return helpers::Wrapf(cause, "{} \"{}\"", what, path);
}

}  // namespace

helpers::Result<std::string> DeviceFile::ReadStr() const {
  auto content = helpers::ReadFile(path_, kMaxAttributeSize);
  if (!content) {
    return helpers::Fail(fileError("error reading", path_, content.error()));
  }
  return std::string(helpers::TrimSpace(*content));
}

helpers::Result<std::int64_t> DeviceFile::ReadInt() const {
  auto text = ReadStr();
  // ReadStr's error already names the path, so it is passed on unwrapped rather than naming the
  // path twice.
  if (!text) {
    return helpers::Fail(text.error());
  }
  auto value = helpers::ParseInt(*text, 10, 64);
  if (!value) {
    return helpers::Fail(fileError("error parsing int from", path_, value.error()));
  }
  return *value;
}

helpers::Error DeviceFile::WriteStr(std::string_view text) const {
  // Without O_CREAT a missing attribute fails instead of being created; O_TRUNC drops the old
  // content so a shorter value leaves no tail behind.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    return fileError("error creating", path_, helpers::PathError("open", path_, errno));
  }
  helpers::Error err;
  while (!text.empty()) {
    // A short write leaves the rest in text for the next pass, and a write interrupted by a signal
    // (EINTR) is retried.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      err = fileError("error writing", path_, helpers::PathError("write", path_, errno));
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);  // a close error of an attribute file is not reported
  return err;
}

helpers::Error DeviceFile::WriteInt(std::int64_t value) const {
  return WriteStr(std::to_string(value));
}

}  // namespace halDevicefile
