// The battery indicator of the top bar: a level picture with a charge symbol over it. The
// owner writes percentage and chargeState and refreshes; the indicator only maps them to
// pictures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

namespace battery {

enum class ChargeState : int {
  Charging = 0,
  FastCharging = 1,
  SuperCharging = 2,
  NotCharging = 3,
};
std::string String(ChargeState s);

// A plain widget value: the owner sets the fields.
class Indicator final : public toolkit::BaseWidget {
 public:
  int percentage = 0;  // 0 to 100
  ChargeState chargeState = ChargeState::Charging;

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;
};

// The level picture's index: (percentage + 9) / 10, at most 10; a negative percentage
// gives 0 (the critical picture).
int LevelIndex(int percentage);
// "batteryCrit.svg", "battery10.svg" … "battery100.svg" for the percentage.
std::string_view LevelImageName(int percentage);
// "batteryCharging.svg", "batteryChargingFast.svg" or "batteryChargingSuper.svg"; none for
// NotCharging (or any other value).
std::optional<std::string_view> OverlayImageName(ChargeState s);
// The picture of the program by that name; none for another name.
toolkit::ResourcePtr Image(std::string_view name);
// Width 1.75 × the inline icon size − 2 × padding, height the inline icon size − 2 × padding.
toolkit::Size IndicatorMinSize(float inlineIconSize, float padding);

// The level picture and the overlay, both as large as fits in the widget.
class batteryIndicatorRender final : public toolkit::WidgetRenderer {
 public:
  explicit batteryIndicatorRender(Indicator& indicator);

  void Layout(toolkit::Size size) override;
  toolkit::Size MinSize() override;
  void Refresh() override;
  const std::vector<toolkit::Object>& Objects() override { return objects_; }

  const std::shared_ptr<toolkit::Image>& Level() const { return level_; }
  const std::shared_ptr<toolkit::Image>& Overlay() const { return overlay_; }

 private:
  Indicator& indicator_;
  std::shared_ptr<toolkit::Image> level_;
  std::shared_ptr<toolkit::Image> overlay_;
  std::vector<toolkit::Object> objects_;
};

}  // namespace battery
