// The Wi-Fi screens shown after new credentials: connecting (mode 25, with the network
// name the display pushes through UpdateTextData), failed (26) and connected (27). The
// display polls the connection and switches between them.
//
// Built once; UI thread only; nothing here takes a lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/screens/infoScreens.hpp"

namespace screens {

// Mode 25: "Connecting to Wi-Fi" and the network's name.
class WiFiConnectingScreen final : public InfoScreenBase {
 public:
  explicit WiFiConnectingScreen(const ScreenDeps& deps);

  // The first text (when there is one) is the network's name.
  void UpdateTextData(const std::vector<std::string>& texts) override;

  const flexlabel::FlexLabel& ssidLabel() const { return *ssidLabel_; }

 private:
  std::shared_ptr<flexlabel::FlexLabel> ssidLabel_;
};

// Mode 26: "Wi-Fi connection failed".
class WiFiFailScreen final : public templateInfoScreen {
 public:
  explicit WiFiFailScreen(const ScreenDeps& deps);
};

// Mode 27: "Wi-Fi connected successfully".
class WiFiSuccessScreen final : public templateInfoScreen {
 public:
  explicit WiFiSuccessScreen(const ScreenDeps& deps);
};

}  // namespace screens
