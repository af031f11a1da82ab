// What both export files share: the file name and the file that becomes visible only when
// it is whole.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "internal/dataControl/exportFiles.hpp"
#include "internal/dataControl/exportTarget.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/text.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace dataControl {

const helpers::Error ErrExportCancelled = helpers::Error::New("context canceled");

std::string exportFilePath(const exportFileContext& ctx, std::string_view extension) {
  const std::string name =
      fmt::format("Kestle_{}_{}{}", ctx.serial,
                  helpers::FormatTime(ctx.now, "20060102-1504", helpers::LocalZone()), extension);
  return (std::filesystem::path(ctx.folder) / name).lexically_normal().string();
}

std::string temporaryExportPath(const std::string& finalPath) {
  const std::filesystem::path p(finalPath);
  return (p.parent_path() / fmt::format(".{}.tmp", p.filename().string())).string();
}

exportTarget::exportTarget(std::string finalPath, std::size_t bufferSize, dbg::Logger* logger)
    : finalPath_(std::move(finalPath)),
      tempPath_(temporaryExportPath(finalPath_)),
      bufferSize_(bufferSize > 0 ? bufferSize : 1),
      logger_(logger) {
}

exportTarget::~exportTarget() {
  discard();
}

helpers::Error exportTarget::Open() {
  // The stick is outside input: whatever stands at the temporary name (a leftover of an
  // export cut short, a FIFO, a link elsewhere) is removed, never opened or written
  // through, and the file is created new.
  ::unlink(tempPath_.c_str());
  fd_.Reset(::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd_) {
    return helpers::PathError("open", tempPath_, errno);
  }
  created_ = true;
  buf_.reserve(bufferSize_);
  return {};
}

helpers::Error exportTarget::Write(std::string_view bytes) {
  if (err_) {
    return err_;
  }
  if (!fd_) {
    return err_ = helpers::PathError("write", tempPath_, EBADF);
  }
  if (buf_.size() + bytes.size() > bufferSize_) {
    if (helpers::Error err = flushBuffer()) {
      return err;
    }
    if (bytes.size() >= bufferSize_) {
      // Too big for the buffer: straight to the file.
      if (helpers::Error err = writeAll(bytes)) {
        return err_ = err;
      }
      return {};
    }
  }
  buf_.append(bytes);
  return {};
}

helpers::Error exportTarget::Commit() {
  helpers::Error err = err_;
  if (!err && !fd_) {
    err = helpers::PathError("write", tempPath_, EBADF);
  }
  if (!err) {
    err = flushBuffer();
  }
  if (!err && ::fsync(fd_.Get()) != 0) {
    err = helpers::PathError("fsync", tempPath_, errno);
  }
  if (!err) {
    if (const int closeErr = fd_.Close(); closeErr != 0) {
      err = helpers::PathError("close", tempPath_, closeErr);
    }
  }
  if (!err && ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
    err = helpers::Errorf("rename {} {}: {}", tempPath_, finalPath_, helpers::ErrnoText(errno));
  }
  if (err) {
    discard();
    return err;
  }
  created_ = false;

  // Make the new name itself durable. The file is whole and named by now, so a folder that
  // cannot be synced (not every file system allows it) does not undo the export.
  const std::string folder = std::filesystem::path(finalPath_).parent_path().string();
  const platform::UniqueFd dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if ((!dir || ::fsync(dir.Get()) != 0) && logger_ != nullptr) {
    logger_->Warning("export: could not sync the folder of", finalPath_,
                     "after renaming:", helpers::ErrnoText(errno));
  }
  return {};
}

helpers::Error exportTarget::flushBuffer() {
  if (buf_.empty()) {
    return {};
  }
  helpers::Error err = writeAll(buf_);
  buf_.clear();
  if (err) {
    err_ = err;
  }
  return err;
}

helpers::Error exportTarget::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.Get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return helpers::PathError("write", tempPath_, errno);
    }
    if (n == 0) {
      return helpers::PathError("write", tempPath_, EIO);  // no progress: never loop forever
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void exportTarget::discard() {
  fd_.Reset();
  if (created_) {
    created_ = false;
    if (::unlink(tempPath_.c_str()) != 0 && errno != ENOENT && logger_ != nullptr) {
      logger_->Warning("export: could not remove the unfinished file", helpers::Quote(tempPath_),
                       helpers::ErrnoText(errno));
    }
  }
}

}  // namespace dataControl
