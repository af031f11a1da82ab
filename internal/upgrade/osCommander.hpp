// The commander of the program (tpupgrade::OSCommander, through which the boot flag in
// bootFlag.hpp runs the boot loader's environment tools), over the application's
// platform::CommandRunner: every program is started directly from an argument vector (never
// through a shell) and killed when it outlives the time-out. (The file handler runs cpio,
// fw_printenv and the installer on the command runner itself: it needs a working folder and
// a start without waiting.)
//
// A program that cannot be started, is killed, or ends with a non-zero status is an error.
//
// Threads: a commander keeps no state of its own; it may be used from any thread as far as
// its runner may (platform runners may).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "internal/platform/commandRunner.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"
#include "vorrel/helpers/errors.hpp"

namespace upgrade {

// How long a program may run before it is killed.
inline constexpr std::chrono::seconds kCommandTimeout{10};

class RunnerCommander final : public tpupgrade::OSCommander {
 public:
  // The runner must outlive the commander.
  explicit RunnerCommander(platform::CommandRunner& runner,
                           std::chrono::milliseconds timeout = kCommandTimeout);

  // The runner's error as it is: "starting fw_printenv: ...", "exit status 1", a time-out.
  helpers::Result<std::string> RunCombinedOutput(const std::string& name,
                                                 const std::vector<std::string>& args) override;
  helpers::Error RunCommand(const std::string& name, const std::vector<std::string>& args) override;

 private:
  platform::CommandResult run(const std::string& name, const std::vector<std::string>& args);

  platform::CommandRunner& runner_;
  std::chrono::milliseconds timeout_;
};

}  // namespace upgrade
