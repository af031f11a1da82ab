// What the upgrade package shares with the display and the builder: the progress reports of
// the firmware installer, what the upgrade manager needs of the display (displayer), and the
// runner of operating-system programs the boot flag uses (OSCommander).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace tpupgrade {

enum class UpgradeState : int {
  Initialising = 0,
  InitialiseFail = 1,
  UnknownState = 2,
  Connecting = 3,
  InProgress = 4,
  Failed = 5,
  Successful = 6,
  Done = 7,
};

// "Initialising", "Initialise Fail", "UnknownState", "Connecting", "In Progress", "Failed",
// "Successful", "Done"; "Undefined State" for any other value.
std::string_view String(UpgradeState s);

// One progress report of the installer.
struct UpgradeProgress {
  std::string UpgradeType{};
  UpgradeState State = UpgradeState::Initialising;
  int Progress = 0;  // percent
  std::string Information{};

  // UpgradeType: 'firmware', State: 'In Progress', Progress: 40, Info: 'writing'
  std::string String() const;

  friend bool operator==(const UpgradeProgress&, const UpgradeProgress&) = default;
};

// What the upgrade manager needs of the display (display::Display): the two questions put
// to the user about an update archive found on the USB stick, and the installer's
// progress.
//
// Threads: the manager runs on the main loop; the application hands each call to the UI
// thread, where the display runs it. The answer and completion functions are called later
// on the UI thread, when the user answers or acknowledges.
class displayer {
 public:
  virtual ~displayer() = default;
  // Asks whether to install the application image of this version; answer(true) installs.
  virtual void UpgradeFileDetected(const std::string& version,
                                   std::function<void(bool)> answer) = 0;
  // Asks whether to write the boot loader of this version; answer(true) writes it.
  virtual void UpgradeBootloaderDetected(const std::string& version,
                                         std::function<void(bool)> answer) = 0;
  // Shows one progress report. done (or none) is called when the user acknowledges a
  // successful install.
  virtual void UpdateUpgradeProgress(const UpgradeProgress& progress,
                                     std::function<void()> done) = 0;
};

// How the boot flag (upgrade/bootFlag.hpp) runs the boot loader's environment tools, so the
// logic can be driven without the tools; upgrade::RunnerCommander is the program's. A
// program that cannot be started, is killed, or ends with a non-zero status is an error.
class OSCommander {
 public:
  virtual ~OSCommander() = default;
  // Runs the program with the arguments and waits for its end; answers what it wrote on its
  // standard output and standard error together.
  virtual helpers::Result<std::string> RunCombinedOutput(const std::string& name,
                                                         const std::vector<std::string>& args) = 0;
  // Runs the program with the arguments and waits for its end; its output is dropped.
  virtual helpers::Error RunCommand(const std::string& name,
                                    const std::vector<std::string>& args) = 0;
};

}  // namespace tpupgrade
