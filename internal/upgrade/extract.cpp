// Taking the description out of an archive into a private folder, and the archive's size.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "internal/platform/deviceRoot.hpp"
#include "internal/platform/fileWrite.hpp"
#include "internal/upgrade/fileHandler.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/text.hpp"

namespace upgrade {

namespace {

// The most of cpio's messages put into a log line.
constexpr std::size_t kMaxLoggedOutput = 1024;

// A member name that cpio reads as exactly that name: no folder part, no pattern character.
bool plainMemberName(std::string_view member) {
  return !member.empty() && member != "." && member != ".." &&
         member.find_first_of("/*?[]\\") == std::string_view::npos;
}

}  // namespace

FileHandler::FileHandler(dbg::Logger& logger, platform::CommandRunner& runner,
                         FileHandlerOptions opts)
    : logger_(logger),
      runner_(runner),
      opts_(std::move(opts)),
      tempDir_(opts_.TempDir.empty() ? platform::DevicePath("/tmp") : opts_.TempDir),
      verboseMarker_(opts_.VerboseMarker.empty() ? platform::DevicePath("/tmp/verbose")
                                                 : opts_.VerboseMarker) {
}

FileHandler::~FileHandler() {
  removePrivateDir();
}

std::string FileHandler::PrivateDir() const {
  std::lock_guard lock(mutex_);
  return privateDir_;
}

void FileHandler::removePrivateDir() {
  std::string dir;
  {
    std::lock_guard lock(mutex_);
    dir = std::exchange(privateDir_, {});
  }
  if (dir.empty()) {
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);  // links inside are removed, never followed
  if (ec) {
    logger_.Debug("Removing", dir, "failed:", ec.message());
  }
}

helpers::Result<std::string> FileHandler::ExtractFile(const std::string& archive,
                                                      std::string_view member) {
  if (!plainMemberName(member)) {
    return helpers::Fail(helpers::Errorf("invalid archive member name {}", helpers::Quote(member)));
  }
  removePrivateDir();

  // The member comes through a pipe and no more than MaxDescriptionBytes of it is ever held:
  // cpio itself writes nothing, and is stopped at the first byte beyond the limit.
  const platform::CommandResult r = runner_.Run(platform::Command{
      .argv = {"cpio", "-i", "--to-stdout", "-F", archive, std::string(member)},
      .timeout = opts_.ExtractTimeout,
      .maxOutput = opts_.MaxDescriptionBytes,
      .separateErrorOutput = true,
  });
  if (r.err) {
    logger_.Debug("cpio:", r.err, helpers::Quote(r.errorOutput.substr(0, kMaxLoggedOutput)));
    if (helpers::Is(r.err, platform::ErrTimedOut)) {
      return helpers::Fail(helpers::Wrapf(r.err, "reading {}", helpers::Quote(archive)));
    }
    if (helpers::Is(r.err, platform::ErrOutputTooLarge)) {
      return helpers::Fail(helpers::MakeError(
          fmt::format("{} is too large: more than {} bytes", member, opts_.MaxDescriptionBytes),
          {r.err}));
    }
  }
  // A member that is missing, not a regular file or empty gives no output.
  if (r.err || r.output.empty()) {
    return helpers::Fail(
        helpers::Errorf("{} file not found in {}", member, helpers::Quote(archive)));
  }

  std::error_code ec;
  std::filesystem::create_directories(tempDir_, ec);  // normally there already
  std::string dir = tempDir_ + "/swu-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) {  // mode 0700
    return helpers::Fail(
        helpers::Errorf("making a private folder in {}: {}", tempDir_, helpers::ErrnoText(errno)));
  }
  {
    std::lock_guard lock(mutex_);
    privateDir_ = dir;
  }
  const std::string extracted = dir + "/" + std::string(member);
  if (helpers::Error err = platform::WriteWholeFile(extracted, r.output, 0600)) {
    removePrivateDir();
    return helpers::Fail(err);
  }
  return extracted;
}

std::uint64_t FileHandler::GetSize(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

helpers::Result<UpgradeInfo> FileHandler::GetUpdateInfo(const std::string& path) {
  auto info = ReadDescription(path, opts_.MaxDescriptionBytes);
  if (!info) {
    removePrivateDir();  // a description that cannot be read is of no further use
  }
  return info;
}

}  // namespace upgrade
