// The Wi-Fi indicator of the top bar: signal bars by strength, a picture for a connection
// without internet access, nothing without a connection. The menu engine also asks it for
// the picture of each network in the network list.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

namespace wifi {

enum class IndicatorState : int {
  Disconnected = 0,  // nothing shown
  NoInternet = 1,    // connected without internet access
  Connected = 2,
};
std::string String(IndicatorState s);

class Indicator final : public toolkit::BaseWidget {
 public:
  IndicatorState State = IndicatorState::Disconnected;
  float rssi = 0;  // received signal strength, dBm

  // The picture for the current state and signal strength; none when nothing is shown.
  toolkit::ResourcePtr GetResource() const;

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;
};

using Option = std::function<void(Indicator&)>;
Option WithState(IndicatorState s);
Option WithRSSI(float rssi);

// An indicator with State 0 and rssi 0, then the options in order.
std::shared_ptr<Indicator> NewWiFiIndicator(const std::vector<Option>& options = {});

// The picture's name: State 1 "wifi-connected-no-internet.svg"; State 2 by strength,
// strictly above −50 dBm "wifi-3.svg", above −65 "wifi-2.svg", above −70 "wifi-1.svg",
// else (also not a number) "wifi-0.svg"; any other state none.
std::optional<std::string_view> ImageName(IndicatorState state, float rssi);
// The picture of the program by that name; none for another name.
toolkit::ResourcePtr Image(std::string_view name);

// One picture as large as fits, hidden in State 0; minimum size the inline icon size.
class wifiIndicatorRender final : public toolkit::WidgetRenderer {
 public:
  explicit wifiIndicatorRender(Indicator& indicator);

  void Layout(toolkit::Size size) override;
  toolkit::Size MinSize() override;
  void Refresh() override;
  const std::vector<toolkit::Object>& Objects() override { return objects_; }

  const std::shared_ptr<toolkit::Image>& Picture() const { return image_; }

 private:
  Indicator& indicator_;
  std::shared_ptr<toolkit::Image> image_;
  std::vector<toolkit::Object> objects_;
};

}  // namespace wifi
