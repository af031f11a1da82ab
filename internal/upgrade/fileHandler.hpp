// The update archive and the installer: the description taken out of the archive, the
// boot slot, and the installer's two ways of running.
//
// Extraction: each ExtractFile removes the previous private folder (and with it the old
// description), makes a fresh one (mode 0700) under TempDir and runs
//   cpio -i --no-absolute-filenames -F <archive, absolute> <member>
// with that folder as cpio's working folder (this process's folder never changes). Only the
// member of that exact name is extracted; cpio keeps every member name inside its folder
// ("../x" and "/x" lose their leading parts), so nothing is written outside the private
// folder. The installs remove the private folder first; so does the destructor.
//
// Installs:
//   application: reads the boot slot, then starts (without waiting)
//     swupdate [-v] -i <archive> -e stable,<the other slot>
//   with "-v" when the verbose marker exists; the installer's standard output is this
//   process's; the command line is printed first on Stdout as
//     Executing command: swupdate -i <archive> -e stable,bootB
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
  // The time-outs of fw_printenv, of cpio (which reads the whole archive) and of the boot
  // loader's install.
  std::chrono::milliseconds CommandTimeout = kCommandTimeout;
  std::chrono::milliseconds ExtractTimeout = std::chrono::minutes(2);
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

  // The extracted file's path inside the fresh private folder. Errors:
  //   invalid archive member name "<member>"       (not a plain file name)
  //   making a private folder in <TempDir>: <cause>
  //   <private folder>/<member> file not found     (cpio failed or did not extract it; its
  //                                                 error is logged at DEBUG)
  helpers::Result<std::string> ExtractFile(const std::string& archive,
                                           std::string_view member) override;
  // The size of a regular file (a link is not followed); 0 for anything else.
  std::uint64_t GetSize(const std::string& path) override;
  // ReadDescription with MaxDescriptionBytes.
  helpers::Result<UpgradeInfo> GetUpdateInfo(const std::string& path) override;
  // Errors: "running swupdate cmd: <the runner's error>", "swupdate responded with: <output>".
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
