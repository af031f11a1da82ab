/*
 * Builds the three Wi-Fi screens from the info-screen template. The connecting screen keeps a
 * label that UpdateTextData fills with the network name later. The fail and success screens are
 * fixed lines with a press hint.
 */
#include "internal/ui/display/screens/wifiScreens.hpp"

#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;
using images::IconID;

}  // namespace

WiFiConnectingScreen::WiFiConnectingScreen(const ScreenDeps& deps) {
  build(deps, FrameFor(M::WiFiConnecting), [this] {
    // The label starts empty and is stored in the member so UpdateTextData can change it after
    // build; it sits below a 20-unit gap in the centred extras.
    ssidLabel_ = infoLabel("", 16, flexlabel::FillMode::FitContent);
    return infoScreenTemplate(
        {.topImage = IconID::Info,
         .lines = {"Connecting to", "Wi-Fi"},
         .bottomImage = IconID::Upgrading,
         .extras = {toolkit::NewCenter({toolkit::NewVBox({gap(20), ssidLabel_})})}});
  });
}

void WiFiConnectingScreen::UpdateTextData(const std::vector<std::string>& texts) {
  // An empty list leaves the name already shown in place.
  if (texts.empty()) {
    return;
  }
  // Only the first text is used, passed through ShownText before it is set.
  ssidLabel_->SetText(ShownText(texts.front()));
}

WiFiFailScreen::WiFiFailScreen(const ScreenDeps& deps)
    : templateInfoScreen(
          deps, M::WiFiFail,
          withPressHint({.topImage = IconID::BellWhite, .lines = {"Wi-Fi connection", "failed"}})) {
}

WiFiSuccessScreen::WiFiSuccessScreen(const ScreenDeps& deps)
    : templateInfoScreen(deps, M::WifiSuccess,
                         withPressHint({.topImage = IconID::UpgradePass,
                                        .lines = {"Wi-Fi", "connected", "successfully"}})) {
}

}  // namespace screens
