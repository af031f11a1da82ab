// What the upgrade manager needs of the display (display::Display): the two questions put
// to the user about an update archive found on the USB stick, and the installer's
// progress.
//
// Threads: the manager runs on the main loop; the application hands each call to the UI
// thread, where the display runs it. The answer and completion functions are called later
// on the UI thread, when the user answers or acknowledges.
#pragma once

#include <functional>
#include <string>

#include "internal/upgrade/tpupgrade/tpupgrade.hpp"

namespace upgrade {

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
  virtual void UpdateUpgradeProgress(const tpupgrade::UpgradeProgress& progress,
                                     std::function<void()> done) = 0;
};

}  // namespace upgrade
