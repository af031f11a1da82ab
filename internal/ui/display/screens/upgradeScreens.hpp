// The upgrade screens: progress (mode 8), installed (9), installed after the reboot (10),
// failed (11) and rebooting (12). The display hands the installer's progress reports to the
// progress, success and failure screens (UpdtUpgradeProgress) and routes the buttons.
//
// Built once; UI thread only (and the display's other callers, which the display
// serialises); nothing here takes a lock.
#pragma once

#include <memory>

#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/infoScreens.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/widgets.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"

namespace screens {

// Mode 8: "Updating", the version being installed, the percentage, a bar and the
// installer's status line. Nothing is reset when the screen is left.
class UpgradeProgressScreen final : public InfoScreenBase {
 public:
  explicit UpgradeProgressScreen(const ScreenDeps& deps);

  // By the report's state: Initialising shows its information as the version and
  // "Initialising..." as the status; UnknownState changes only the status line; Connecting
  // shows "Preparing..."; every state but UnknownState sets percentage, bar and status.
  void UpdtUpgradeProgress(const tpupgrade::UpgradeProgress& progress) override;
  // {"Update": {"Version", "Progress", "Status"}} from the three labels.
  std::string ScreenAsObject() override;

  const flexlabel::FlexLabel& versionLabel() const { return *versionLabel_; }
  const flexlabel::FlexLabel& progressLabel() const { return *progressLabel_; }
  const flexlabel::FlexLabel& statusLabel() const { return *statusLabel_; }
  const toolkit::ProgressBar& progressBar() const { return *progressBar_; }

 private:
  std::shared_ptr<flexlabel::FlexLabel> versionLabel_;
  std::shared_ptr<flexlabel::FlexLabel> progressLabel_;
  std::shared_ptr<toolkit::ProgressBar> progressBar_;
  std::shared_ptr<flexlabel::FlexLabel> statusLabel_;
};

// The two result screens of an installation: a version line the report may set and a
// line for the installer's closing report (Done), emptied whenever the screen is shown.
class upgradeResultScreen : public InfoScreenBase {
 public:
  // Done: "System Upgrade module closed ok" on the last line.
  void UpdtUpgradeProgress(const tpupgrade::UpgradeProgress& progress) override;
  // When active: the closing line is emptied, then the base's refresh.
  helpers::Error OnScreenChange(bool active) override;

  const flexlabel::FlexLabel& versionLabel() const { return *versionLabel_; }
  const flexlabel::FlexLabel& doneLabel() const { return *doneLabel_; }

 protected:
  // showInformation: a report other than Done sets the version line to its information.
  upgradeResultScreen(const ScreenDeps& deps, tpdisplay::ScreenMode mode, InfoContent content,
                      const std::string& version, float doneSize, bool showInformation);

 private:
  std::shared_ptr<flexlabel::FlexLabel> versionLabel_;
  std::shared_ptr<flexlabel::FlexLabel> doneLabel_;
  bool showInformation_;
};

// Mode 9: "Update installed successfully"; the version line shows the report's information.
class UpgradeSuccessScreen final : public upgradeResultScreen {
 public:
  explicit UpgradeSuccessScreen(const ScreenDeps& deps);
};

// Mode 11: "Update Failed", "Current version retained".
class UpgradeFailScreen final : public upgradeResultScreen {
 public:
  explicit UpgradeFailScreen(const ScreenDeps& deps);
};

// Mode 10: "Device Updated Successfully" with the running version, fixed when built.
class UpgradeBootSuccessScreen final : public InfoScreenBase {
 public:
  explicit UpgradeBootSuccessScreen(const ScreenDeps& deps);

  const flexlabel::FlexLabel& versionLabel() const { return *versionLabel_; }

 private:
  std::shared_ptr<flexlabel::FlexLabel> versionLabel_;
};

// Mode 12: "Rebooting..." filling the screen.
class UpgradeRebootScreen final : public InfoScreenBase {
 public:
  explicit UpgradeRebootScreen(const ScreenDeps& deps);
};

}  // namespace screens
