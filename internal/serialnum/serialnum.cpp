#include "internal/serialnum/serialnum.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/platform/fileRead.hpp"
#include "internal/platform/fileWrite.hpp"
#include "vorrel/helpers/errors.hpp"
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

// The second step: the content replaces the destination by way of a temporary file beside
// it (platform::ReplaceFile), so that the destination is either absent or whole, and on the
// medium before the only other copy goes. The source is removed only then (a failure to
// remove it is ignored: the stick may be read-only).
helpers::Error finishMove(const std::string& src, const std::string& dst,
                          std::string_view content) {
  if (helpers::Error err = platform::ReplaceFile(dst, content, 0644)) {
    return helpers::Is(err, platform::ErrFileNotCreated)
               ? helpers::Wrapf(err, "creating {}", dst)
               : helpers::Wrapf(err, "copying from {} to {}", src, dst);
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
  // One that cannot be read is left alone; one past the limit cannot match and is replaced.
  // A new file is renamed over the name: a link there is replaced, not written through.
  const auto current = readUnitFile(hostnameFile_, kMaxHostnameFileSize);
  if (current ? *current == serial : !helpers::Is(current.error(), platform::ErrTooLarge)) {
    return;
  }
  if (helpers::Error err = platform::ReplaceFile(hostnameFile_, serial, 0644)) {
    logError("Trying to make hostname match box serial", err);
  }
}

}  // namespace serialnum
