#include "internal/platform/fileWrite.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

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

const helpers::Error ErrFileNotCreated = helpers::Error::New("file not created");

namespace {

// A failure to make the new file, recognisable as such (ErrFileNotCreated).
helpers::Error notCreated(const helpers::Error& err) {
  return helpers::MakeError(err.Message(), {err, ErrFileNotCreated});
}

}  // namespace

helpers::Error ReplaceFile(const std::string& path, std::string_view data, mode_t mode) {
  // The name goes to mkostemp and rename, which would stop reading it at a NUL.
  if (helpers::Error err = helpers::RefuseNul("open", path)) {
    return err;
  }
  const std::filesystem::path target(path);
  const std::filesystem::path dir =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::string tmp = pattern;
  // mkostemp creates with O_EXCL: an entry already at the name, a link included, fails the
  // attempt rather than being opened.
  const int raw = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (raw < 0) {
    return notCreated(helpers::PathError("open", pattern, errno));
  }
  UniqueFd fd(raw);
  auto fail = [&](const helpers::Error& err) {
    fd.Reset();
    ::unlink(tmp.c_str());
    return err;
  };
  if (::fchmod(fd.Get(), mode) != 0) {
    return fail(notCreated(helpers::PathError("chmod", tmp, errno)));
  }
  if (helpers::Error err = WriteAll(fd.Get(), tmp, data)) {
    return fail(err);
  }
  if (::fsync(fd.Get()) != 0) {
    return fail(helpers::PathError("sync", tmp, errno));
  }
  // The data is on the medium already; an interrupted close has released the descriptor.
  if (const int err = fd.Close(); err != 0 && err != EINTR) {
    return fail(helpers::PathError("close", tmp, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    return fail(helpers::Errorf("rename {} {}: {}", tmp, path, helpers::ErrnoText(errno)));
  }
  // The rename itself made durable, where the file system syncs folders.
  if (const UniqueFd dirFd = OpenFile(dir.string(), O_RDONLY | O_DIRECTORY); dirFd) {
    ::fsync(dirFd.Get());
  }
  return {};
}

}  // namespace platform
