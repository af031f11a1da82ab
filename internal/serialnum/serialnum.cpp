#include "internal/serialnum/serialnum.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "internal/platform/fileRead.hpp"
#include "internal/platform/fileWrite.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"

namespace serialnum {

namespace {

// Serial files are a few bytes; anything longer than this is not a serial file.
constexpr std::size_t kMaxSerialFileSize = 1024;
// The host name file is read this far; a longer one cannot match and is rewritten.
constexpr std::size_t kMaxHostnameFileSize = 4096;

// A serial or host name file of the unit: a regular file (a link to one is followed) of at
// most limit bytes. A FIFO or a device in its place is refused unopened, so the start never
// waits on it.
helpers::Result<std::string> readUnitFile(const std::string& path, std::size_t limit) {
  return platform::ReadRegularFile(path, limit, nullptr, platform::Links::Follow);
}

bool doesNotExist(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The first step of moving a file across partitions: its content, read once, so that what
// is checked is what is written. The file is on the stick: no link at its name is followed.
helpers::Result<std::string> readMoveSource(const std::string& src, const std::string& dst) {
  platform::FileReadFacts facts;
  auto content = platform::ReadRegularFile(src, kMaxSerialFileSize, &facts);
  if (content) {
    return content;
  }
  if (facts.openErrno != 0 || helpers::Is(content.error(), platform::ErrSymbolicLink)) {
    return helpers::Fail(helpers::Wrapf(content.error(), "opening {}", src));
  }
  return helpers::Fail(helpers::Wrapf(content.error(), "copying from {} to {}", src, dst));
}

// The second step: the content lands in a temporary file beside the destination, is
// flushed to the medium and closed, then renamed into place, so that the destination is
// either absent or whole. The source is removed only then (a failure to remove it is
// ignored: the stick may be read-only).
helpers::Error finishMove(const std::string& src, const std::string& dst,
                          std::string_view content) {
  const std::filesystem::path dstPath(dst);
  const std::filesystem::path dir =
      dstPath.has_parent_path() ? dstPath.parent_path() : std::filesystem::path(".");
  const std::string pattern =
      (dir / std::string(".").append(dstPath.filename().string()).append(".XXXXXX")).string();
  std::string tmp = pattern;
  const int raw = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (raw < 0) {
    return helpers::Wrapf(helpers::PathError("open", pattern, errno), "creating {}", dst);
  }
  platform::UniqueFd fd(raw);
  // Every failure from here on takes the temporary file away.
  auto fail = [&](const helpers::Error& err) {
    fd.Reset();
    ::unlink(tmp.c_str());
    return err;
  };
  auto failCopy = [&](const helpers::Error& cause) {
    return fail(helpers::Wrapf(cause, "copying from {} to {}", src, dst));
  };
  if (::fchmod(fd.Get(), 0644) != 0) {
    return fail(helpers::Wrapf(helpers::PathError("chmod", tmp, errno), "creating {}", dst));
  }
  if (helpers::Error err = platform::WriteAll(fd.Get(), tmp, content)) {
    return failCopy(err);
  }
  if (::fsync(fd.Get()) != 0) {
    return failCopy(helpers::PathError("sync", tmp, errno));
  }
  if (const int err = fd.Close(); err != 0) {
    return failCopy(helpers::PathError("close", tmp, err));
  }
  if (::rename(tmp.c_str(), dst.c_str()) != 0) {
    return failCopy(helpers::Errorf("rename {} {}: {}", tmp, dst, helpers::ErrnoText(errno)));
  }
  // Make the rename itself durable before the only other copy goes. Not every file system
  // syncs directories; the file's own data is already on the medium, so this is best effort.
  if (const platform::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      dirFd) {
    ::fsync(dirFd.Get());
  }
  ::unlink(src.c_str());
  return {};
}

}  // namespace

bool ValidBoxSerial(std::string_view serial) {
  if (serial.empty() || serial.size() > kMaxBoxSerialLength) {
    return false;
  }
  for (const char c : serial) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) {
      return false;
    }
  }
  return true;
}

SerialNumber::SerialNumber(dbg::Logger* logger, Paths paths, std::string fcc)
    : logger_(logger),
      boxsource_(std::move(paths.boxsource)),
      boxdest_(std::move(paths.boxdest)),
      somdest_(std::move(paths.somdest)),
      hostnameFile_(std::move(paths.hostnameFile)),
      fcc_(std::move(fcc)) {
  init();
}

void SerialNumber::init() {
  if (auto som = readUnitFile(somdest_, kMaxSerialFileSize)) {
    somvalue_ = std::string(helpers::TrimSpace(*som));
  } else {
    logWarning("reading som serial", som.error());
  }
  logDebug("SOM serial number:", somvalue_);

  boxvalue_ = setUpBox();
  if (boxvalue_.empty()) {
    boxvalue_ = std::string(kBoxSerialError);
  }
  logDebug("Box serial number:", boxvalue_);
}

std::string SerialNumber::setUpBox() {
  static constexpr std::string_view kRefused =
      "box serial refused: not 1 to 32 letters, digits, '-' or '_' in";

  if (doesNotExist(boxdest_) && exists(boxsource_)) {
    logInfo("Moving", boxsource_, "to", boxdest_);
    auto content = readMoveSource(boxsource_, boxdest_);
    if (!content) {
      logError("moving box serial failed.", content.error());
      return {};
    }
    if (!ValidBoxSerial(helpers::TrimSpace(*content))) {
      logError(kRefused, boxsource_);
      return {};
    }
    if (helpers::Error err = finishMove(boxsource_, boxdest_, *content)) {
      logError("moving box serial failed.", err);
      return {};
    }
  }

  auto content = readUnitFile(boxdest_, kMaxSerialFileSize);
  if (!content) {
    logWarning("reading box serial", content.error());
    return {};
  }
  std::string serial(helpers::TrimSpace(*content));
  if (serial.empty()) {
    return {};
  }
  if (!ValidBoxSerial(serial)) {
    logError(kRefused, boxdest_);
    return {};
  }
  matchHostname(serial);
  return serial;
}

void SerialNumber::matchHostname(const std::string& serial) {
  // One that cannot be read is left alone; one past the limit cannot match and is rewritten.
  const auto current = readUnitFile(hostnameFile_, kMaxHostnameFileSize);
  if (current ? *current == serial : !helpers::Is(current.error(), platform::ErrTooLarge)) {
    return;
  }
  if (helpers::Error err = platform::WriteWholeFile(hostnameFile_, serial, 0644)) {
    logError("Trying to make hostname match box serial", err);
  }
}

}  // namespace serialnum
