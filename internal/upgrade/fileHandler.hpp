// The update archive and the installer: the description taken out of the archive, the
// boot slot, and the installer's two ways of running.
//
// Extraction: each ExtractFile removes the previous private folder (and with it the old
// description) and runs
//   cpio -i --to-stdout -F <archive> <member>
// which writes nothing itself: the member of that exact name comes through a pipe, and cpio
// is stopped at the first byte beyond MaxDescriptionBytes, so no more than that is ever held
// or written. Only a member with content is kept: in a fresh private folder (mode 0700)
// under TempDir, as the file <member>. A failed extraction or description read leaves no
// private folder behind; the installs remove it first; so does the destructor.
//
// Installs:
//   application: reads the boot slot, then starts (without waiting)
//     swupdate [-v] -i <archive> -e stable,<the other slot>
//   with "-v" when the verbose marker exists; the installer's standard output is this
//   process's; the command line is printed first on Stdout, the archive quoted, as
//     Executing command: swupdate -i "/mnt/usbmount/u.swu" -e stable,bootB
//   boot loader: runs "swupdate -i <archive> -e stable,uboot" and waits (BootloaderTimeout);
//   its output must contain "Software updated successfully".
// Every program runs through the command runner from an argument vector (never a shell),
// with a time-out unless it is started without waiting.
//
// Threads: the methods may be called from any thread; the private folder is guarded by a
// mutex, which is not held while a program runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/upgrade/description.hpp"
#include "internal/upgrade/osCommander.hpp"
#include "internal/upgrade/services.hpp"

namespace upgrade {

struct FileHandlerOptions {
  // Where the private extraction folders are made; empty: "/tmp" under the device root
  // (made when missing).
  std::string TempDir{};
  // Its presence asks for a verbose installer; empty: "/tmp/verbose" under the device root.
  std::string VerboseMarker{};
  // The time-outs of fw_printenv, of cpio (which reads the whole archive: a large image on a
  // slow stick) and of the boot loader's install.
  std::chrono::milliseconds CommandTimeout = kCommandTimeout;
  std::chrono::milliseconds ExtractTimeout = std::chrono::minutes(10);
  std::chrono::milliseconds BootloaderTimeout = std::chrono::minutes(10);
  // The largest description read.
  std::size_t MaxDescriptionBytes = kMaxDescriptionBytes;
  // Where the installer's command line is printed; none: standard output.
  std::ostream* Stdout = nullptr;
};

class FileHandler final : public upgradeFileHandler {
 public:
  // The runner must outlive the handler.
  FileHandler(dbg::Logger& logger, platform::CommandRunner& runner, FileHandlerOptions opts = {});
  // Removes the private folder.
  ~FileHandler() override;
  FileHandler(const FileHandler&) = delete;
  FileHandler& operator=(const FileHandler&) = delete;

  // The extracted file's path inside the fresh private folder. Errors (outside texts
  // quoted):
  //   invalid archive member name "<member>"       (not a plain file name)
  //   reading "<archive>": cpio: timed out after 10m0s
  //                                                (platform::ErrTimedOut among its causes:
  //                                                 the archive could not be read in time)
  //   <member> is too large: more than <MaxDescriptionBytes> bytes
  //                                                (platform::ErrOutputTooLarge)
  //   <member> file not found in "<archive>"       (cpio failed, or the member is missing,
  //                                                 empty or no regular file; cpio's error
  //                                                 and messages are logged at DEBUG)
  //   making a private folder in <TempDir>: <cause>, or the file's write error
  helpers::Result<std::string> ExtractFile(const std::string& archive,
                                           std::string_view member) override;
  // The size of a regular file (a link is not followed); 0 for anything else.
  std::uint64_t GetSize(const std::string& path) override;
  // ReadDescription with MaxDescriptionBytes; a failure removes the private folder.
  helpers::Result<UpgradeInfo> GetUpdateInfo(const std::string& path) override;
  // Errors: "running swupdate cmd: <the runner's error>", "swupdate responded with:
  // <output, quoted>".
  helpers::Error InstallBootloader(const std::string& path) override;
  // Errors: the boot slot's (bootSlot.hpp), "unknown destination application slot",
  // "install error: <the runner's start error>".
  helpers::Error StartInstall(const std::string& path) override;

  // The current private folder; empty when there is none.
  std::string PrivateDir() const;

 private:
  void removePrivateDir();

  dbg::Logger& logger_;
  platform::CommandRunner& runner_;
  const FileHandlerOptions opts_;
  const std::string tempDir_;
  const std::string verboseMarker_;

  mutable std::mutex mutex_;
  std::string privateDir_;
};

}  // namespace upgrade
