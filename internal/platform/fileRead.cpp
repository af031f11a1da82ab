#include "internal/platform/fileRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/osError.hpp"

namespace platform {

const helpers::Error ErrSymbolicLink = helpers::Error::New("is a symbolic link");
const helpers::Error ErrNotRegular = helpers::Error::New("not a regular file");
const helpers::Error ErrTooLarge = helpers::Error::New("file too large");

namespace {

helpers::Error symbolicLink(const std::string& path) {
  return helpers::Wrapf(ErrSymbolicLink, "open {}", path);
}

helpers::Error notRegular(const std::string& path) {
  return helpers::Wrapf(ErrNotRegular, "read {}", path);
}

helpers::Error tooLarge(const std::string& path, std::size_t maxBytes) {
  return helpers::MakeError(fmt::format("read {}: larger than {} bytes", path, maxBytes),
                            {ErrTooLarge});
}

}  // namespace

helpers::Result<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                             FileReadFacts* facts, Links links) {
  FileReadFacts seen;
  const auto fail = [&](helpers::Error err) {
    if (facts != nullptr) {
      *facts = seen;
    }
    return helpers::Fail(std::move(err));
  };
  if (helpers::Error err = helpers::RefuseNul("open", path)) {
    return fail(std::move(err));
  }
  const bool follow = links == Links::Follow;
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) {
    if (S_ISLNK(st.st_mode)) {
      return fail(symbolicLink(path));
    }
    if (!S_ISREG(st.st_mode)) {
      return fail(notRegular(path));
    }
  }
  // O_NONBLOCK: should a FIFO have taken the file's place, the open does not wait for a
  // writer; reads from a regular file ignore it.
  UniqueFd fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
  if (!fd) {
    seen.openErrno = errno;
    // ELOOP is also what too many links in the folders give: only a link at the name itself
    // is one.
    if (!follow && seen.openErrno == ELOOP && ::lstat(path.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      return fail(symbolicLink(path));
    }
    return fail(helpers::PathError("open", path, seen.openErrno));
  }
  if (::fstat(fd.Get(), &st) != 0) {
    return fail(helpers::PathError("stat", path, errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return fail(notRegular(path));
  }
  seen.size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (seen.size > maxBytes) {
    return fail(tooLarge(path, maxBytes));
  }
  // Read to the end, one byte past the limit at most: the file may grow after the stat. The
  // buffer starts at the size the stat gave (plus the byte that shows growth) and grows only
  // for a file that did.
  const std::size_t cap =
      maxBytes < std::numeric_limits<std::size_t>::max() ? maxBytes + 1 : maxBytes;
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(seen.size + 1, cap)), '\0');
  std::size_t got = 0;
  while (true) {
    if (got == out.size()) {
      if (got >= cap) {
        break;
      }
      out.resize(out.size() + std::min(cap - out.size(), std::max<std::size_t>(out.size(), 4096)));
    }
    const ssize_t n = ::read(fd.Get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      seen.readErrno = errno;
      return fail(helpers::PathError("read", path, seen.readErrno));
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  seen.size = got;
  if (got > maxBytes) {
    return fail(tooLarge(path, maxBytes));
  }
  out.resize(got);
  if (facts != nullptr) {
    *facts = seen;
  }
  return out;
}

helpers::Result<std::string> ReadSettingsFile(const std::string& path, FileReadFacts* facts) {
  return ReadRegularFile(path, kMaxSettingsFileSize, facts, Links::Follow);
}

}  // namespace platform
