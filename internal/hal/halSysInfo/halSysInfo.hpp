// What the board and its software are: the hardware board revision, the boot-loader
// version, and the root-file-system version with the kernel release. Every call asks anew
// (a command, the versions file, the kernel); nothing is cached. Apart from the board
// revision every failure is logged and answered with a fixed placeholder text.
#pragma once

#include <functional>
#include <string>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halSysInfo {

// The board revision could not be read (the identification command failed).
extern const helpers::Error ErrRead;  // "<Read Error>"
// The identification command answered something other than a number from 0 to 15.
extern const helpers::Error ErrDecode;  // "<Decode Error>"

// The running kernel's release text ("5.15.71+gabcdef").
using KernelReleaseFunc = std::function<helpers::Result<std::string>()>;

// The release from uname(2). Error: "uname: <system error>".
helpers::Result<std::string> UnameRelease();

class SysInfo {
 public:
  explicit SysInfo(dbg::Logger& logger, platform::CommandRunner& runner = platform::DefaultRunner(),
                   std::string swVersionsPath = platform::DevicePath("/etc/sw-versions"),
                   KernelReleaseFunc kernelRelease = UnameRelease);

  // The board revision (0-15) from `hv-hwid`. Errors: ErrRead, ErrDecode (both logged).
  helpers::Result<int> HardwareBoardRevision() const;
  // The boot loader's version from its environment ("2021.04-1.0"); "-" when it is empty,
  // "n/a" when the environment cannot be read.
  std::string BootloaderVersion() const;
  // "<root-file-system version>/<kernel release>", e.g. "2.3.1/5.15.71": the version from
  // the last "rootfs" line of the versions file ("--" without one, also when the file is no
  // regular file or link to one of at most 1 MiB, which is logged), the release up to its
  // first "+" ("---" when unknown).
  std::string RootfsVersion() const;

 private:
  dbg::Logger& logger_;
  platform::CommandRunner& runner_;
  std::string swVersionsPath_;
  KernelReleaseFunc kernelRelease_;
};

}  // namespace halSysInfo
