/*
 * Builds the five upgrade screens and keeps their labels in step with the installer's progress
 * reports. Each constructor hands build() a frame for its mode and a lambda; the lambda creates
 * the labels, stores them in members and returns the layout. The progress screen rewrites its
 * percentage, bar and status line for each report. The two result screens share
 * upgradeResultScreen, which fills a closing line on Done and clears it each time the screen
 * becomes active. The boot-success and reboot screens show only content fixed when they are built.
 */
#include "internal/ui/display/screens/upgradeScreens.hpp"

#include <string>
#include <utility>

#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/screenparse/screenparse.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;
using tpupgrade::UpgradeState;

constexpr const char* kModuleClosed = "System Upgrade module closed ok";

}  // namespace

UpgradeProgressScreen::UpgradeProgressScreen(const ScreenDeps& deps) {
  build(deps, FrameFor(M::UpgradeProgress), [this] {
    versionLabel_ = infoLabel("--");
    progressLabel_ = infoLabel("0%", 35);
    progressBar_ = toolkit::NewProgressBar();
    // The bar's own text is hidden because the percentage is already shown by progressLabel_.
    progressBar_->TextVisible = false;
    statusLabel_ = infoLabel("");
    return infoScreenTemplate(
        {.topImage = images::IconID::Info,
         .lines = {"Updating"},
         .extras = {versionLabel_, gap(16), progressLabel_, progressBar_, statusLabel_}});
  });
}

void UpgradeProgressScreen::UpdtUpgradeProgress(const tpupgrade::UpgradeProgress& progress) {
  // The report's information passes through ShownText first; the switch may then replace it with a
  // fixed status text.
  std::string information = ShownText(progress.Information);
  switch (progress.State) {
    case UpgradeState::Initialising:
      // Initialising is the only state that writes the version line, and it uses the information
      // before the line below overwrites it.
      versionLabel_->SetText(information);
      information = "Initialising...";
      break;
    case UpgradeState::UnknownState:
      statusLabel_->SetText("[Unknown State] " + information);
      // Returning here leaves the percentage, bar and version untouched, so an unknown report
      // never moves the progress.
      return;
    case UpgradeState::Connecting:
      information = "Preparing...";
      break;
    default:
      break;
  }
  // Progress is read as a percentage: 42 sets the label to localise("42") followed by "%", and the
  // bar value to 0.42.
  progressLabel_->SetText(localise(std::to_string(progress.Progress)) + "%");
  progressBar_->Value = progress.Progress / 100.0;
  statusLabel_->SetText(information);
}

std::string UpgradeProgressScreen::ScreenAsObject() {
  screenparse::Screen s;
  // The three label texts go into the object in the order version, progress, status.
  s.Update =
      screenparse::Update{versionLabel_->Text(), progressLabel_->Text(), statusLabel_->Text()};
  return ScreenObjectLine(s);
}

upgradeResultScreen::upgradeResultScreen(const ScreenDeps& deps, tpdisplay::ScreenMode mode,
                                         InfoContent content, const std::string& version,
                                         float doneSize, bool showInformation)
    : showInformation_(showInformation) {
  build(deps, FrameFor(mode), [&] {
    versionLabel_ = infoLabel(version);
    doneLabel_ = infoLabel("", doneSize);
    // Any extras in the passed content are replaced, in this order: gap, version line, press hint,
    // gap, then the closing line at the bottom.
    content.extras = {gap(), versionLabel_};
    addPressHint(content.extras);
    content.extras.push_back(gap());
    content.extras.push_back(doneLabel_);
    return infoScreenTemplate(content);
  });
}

void upgradeResultScreen::UpdtUpgradeProgress(const tpupgrade::UpgradeProgress& progress) {
  // Done takes precedence: its report writes only the closing line and never the version line,
  // whatever showInformation_ holds.
  if (progress.State == UpgradeState::Done) {
    doneLabel_->SetText(kModuleClosed);
  } else if (showInformation_) {
    versionLabel_->SetText(ShownText(progress.Information));
  }
}

helpers::Error upgradeResultScreen::OnScreenChange(bool active) {
  if (active) {
    // Clearing the line on activation keeps an earlier closing message from appearing when the
    // screen is shown again.
    doneLabel_->SetText("");
  }
  return InfoScreenBase::OnScreenChange(active);
}

// Starts with an empty version line and showInformation set, so later reports other than Done fill
// the version line.
UpgradeSuccessScreen::UpgradeSuccessScreen(const ScreenDeps& deps)
    : upgradeResultScreen(
          deps, M::UpgradeSuccess,
          {.topImage = images::IconID::UpgradePass, .lines = {"Update installed", "successfully"}},
          "", 7, true) {
}

// The version line is fixed text and showInformation is off, so reports other than Done leave it
// alone.
UpgradeFailScreen::UpgradeFailScreen(const ScreenDeps& deps)
    : upgradeResultScreen(deps, M::UpgradeFail,
                          {.topImage = images::IconID::UpgradeFail, .lines = {"Update", "Failed"}},
                          "Current version retained", 8, false) {
}

UpgradeBootSuccessScreen::UpgradeBootSuccessScreen(const ScreenDeps& deps) {
  build(deps, FrameFor(M::UpgradeBootSuccess), [this, &deps] {
    // Without a Config service, an empty string is passed to ShownText in place of the version.
    const std::string version =
        deps.services.Config != nullptr ? deps.services.Config->LumbraVersion() : "";
    versionLabel_ = infoLabel("Version: " + ShownText(version));
    return infoScreenTemplate(withPressHint({.topImage = images::IconID::UpgradePass,
                                             .lines = {"Device Updated", "Successfully"},
                                             .extras = {gap(), versionLabel_}}));
  });
}

UpgradeRebootScreen::UpgradeRebootScreen(const ScreenDeps& deps) {
  // Uses no info template: the screen is only a stack holding one size-25 label.
  build(deps, FrameFor(M::UpgradeReboot),
        [] { return toolkit::NewStack({infoLabel("Rebooting...", 25)}); });
}

}  // namespace screens
