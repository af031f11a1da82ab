// Finding an archive on the stick and offering it: the watcher's events, the names with
// spaces, the description read on the worker, the question to the user.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "internal/upgrade/upgrade.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace upgrade {

namespace {

using UState = tpupgrade::UpgradeState;

// Where the path's last part (the file name) begins.
std::size_t nameStart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The extension of the path's last part, from its last "." on (the dot included); empty
// when it has none.
std::string_view extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart(path)) {
    return {};
  }
  return path.substr(dot);
}

// Gives the file the new name, never over an existing file: EEXIST when one is there.
helpers::Error renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  const int err = errno;
  if (err != EINVAL && err != ENOSYS) {
    return helpers::Errorf("rename {} {}: {}", helpers::Quote(from), helpers::Quote(to),
                           helpers::ErrnoText(err));
  }
  // A file system that cannot refuse to replace: a second link fails when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return helpers::Errorf("link {} {}: {}", helpers::Quote(from), helpers::Quote(to),
                           helpers::ErrnoText(errno));
  }
  if (::unlink(from.c_str()) != 0) {
    return helpers::Errorf("unlink {}: {}", helpers::Quote(from), helpers::ErrnoText(errno));
  }
  return {};
}

}  // namespace

void Upgrade::detect() {
  const common::FileWatchResult check = watch_.Check();
  if (check.Err) {
    logger_.Error("Config watcher reported:", check.Err);
  }
  if (!check.Event || check.Event->Op == common::FileOp::Remove) {
    return;
  }
  const std::string& path = check.Event->Name;
  if (helpers::ToLower(extension(path)) != ".swu") {
    return;
  }
  if (path.find(' ', nameStart(path)) != std::string::npos) {
    renameWithoutSpaces(path);
    return;
  }
  offer(path);
}

void Upgrade::renameWithoutSpaces(const std::string& path) {
  const std::size_t nameAt = nameStart(path);
  std::string name = path.substr(nameAt);
  std::erase(name, ' ');
  const std::string newPath = path.substr(0, nameAt) + name;
  logger_.Info(
      fmt::format("update file with spaces detected, removing spaces in file name: "
                  "current file name: {}, new file name: {}",
                  helpers::Quote(path), helpers::Quote(newPath)));
  // The new name comes back from the watcher as an event of its own.
  if (helpers::Error err = renameNoReplace(path, newPath)) {
    logger_.Error("update file not renamed:", err);
  }
}

void Upgrade::offer(const std::string& path) {
  const std::uint64_t size = files_->GetSize(path);
  if (size == 0) {
    return;
  }
  logger_.Info("Upgrade file detected (size " + std::to_string(size) + "):", helpers::Quote(path));
  candidate_.filename = path;
  state_ = State::Handling;
  const std::uint64_t offer = ++offer_;
  answered_ = false;
  acknowledged_ = false;

  logger_.Debug("Extracting file:", helpers::Quote(path), "to", kDescriptionName);
  runJob([files = files_.get(), path, offer]() -> Event {
    Described d{offer, {}, {}};
    auto extracted = files->ExtractFile(path, kDescriptionName);
    if (!extracted) {
      d.extractErr = extracted.error();
    } else {
      d.info = files->GetUpdateInfo(*extracted);
    }
    return d;
  });
}

void Upgrade::handle(Described& d) {
  if (d.offer != offer_ || state_.load() != State::Handling) {
    return;
  }
  if (d.extractErr && helpers::Is(d.extractErr, platform::ErrTimedOut)) {
    // The archive could not be read in time (a large image on a slow stick): nothing is
    // known against it, so it stays on the stick.
    logger_.Error("Upgrade read", kDescriptionName, "FAIL:", d.extractErr);
    show({"", UState::InitialiseFail, 0, "Version file\nread FAIL"});
    complete(false, /*keepArchive=*/true);
    return;
  }
  if (d.extractErr) {
    logger_.Error("Upgrade extract sw-description FAIL:", d.extractErr);
    show({candidate_.upgradeInfo.upgradeType, UState::InitialiseFail, 0,
          "Update file error!\nDownload update\nfile again and retry"});
    complete(false);
    return;
  }
  if (!d.info) {
    const helpers::Error& err = d.info.error();
    tpupgrade::UpgradeProgress record{"", UState::InitialiseFail, 0, ""};
    if (helpers::Is(err, ErrVersionNotFound())) {
      logger_.Error("Version not found in", kDescriptionName, ":", err);
      record.Information = "Version file\nnot found?";
    } else {
      logger_.Error("Upgrade read", kDescriptionName, "FAIL:", err);
      record.Information = "Version file\nread FAIL";
    }
    show(std::move(record));
    complete(false);
    return;
  }
  candidate_.upgradeInfo = std::move(*d.info);
  const UpgradeInfo& info = candidate_.upgradeInfo;
  logger_.Info("Upgrade", info.upgradeType, kDescriptionName, "ready: version",
               helpers::Quote(info.version));

  const std::uint64_t offer = d.offer;
  auto answer = [mailbox = mailbox_, offer](bool install) {
    mailbox->Post(Answered{offer, install});
  };
  if (info.upgradeType == kBootloader) {
    display_.UpgradeBootloaderDetected(info.version, std::move(answer));
  } else {
    display_.UpgradeFileDetected(info.version, std::move(answer));
  }
}

}  // namespace upgrade
