/*
 * Shows the AQI screen's two status icons in one place. Choose records which icons are wanted and
 * swaps an icon's picture only when it changes. Blink, called at every tick, makes the health icon
 * blink and shows the ageing icon only while there is no health icon. Choose and Blink share the
 * hidden flags, the next blink time and the last blink state. Choose resets the last two whenever
 * either icon comes or goes.
 */
#include "internal/ui/display/screens/aqiStatusIcons.hpp"

#include "internal/ui/display/screens/commonData.hpp"

namespace screens {

namespace {

using namespace std::chrono_literals;
using images::IconID;
using tpdisplay::SensorDisplayStateFlag;

// Each half of the blink lasts this long, so one on-off cycle of the health icon takes 1 s.
constexpr auto kBlinkHalfPeriod = 500ms;

toolkit::ResourcePtr iconResource(IconID id) {
  return ToResource(images::GetIcon(id));
}

// Shows the icon with a new picture only when the picture changes.
void setIcon(toolkit::Icon& icon, IconID& shown, IconID id) {
  // Choose runs at every refresh, so an unchanged picture is never reloaded.
  if (shown != id) {
    shown = id;
    icon.SetResource(iconResource(id));
  }
}

}  // namespace

aqiStatusIcons::aqiStatusIcons()
    : healthIcon_(toolkit::NewIcon(iconResource(healthIconID_))),
      agingIcon_(toolkit::NewIcon(iconResource(agingIconID_))) {
  healthIcon_->Hide();
  agingIcon_->Hide();
}

void aqiStatusIcons::Choose(SensorDisplayStateFlag state, bool ageing, bool white) {
  bool healthHidden = false;
  switch (state) {
    case SensorDisplayStateFlag::WarmingUp:
      setIcon(*healthIcon_, healthIconID_,
              white ? IconID::SensWarmupAQIWhite : IconID::SensWarmupAQI);
      break;
    case SensorDisplayStateFlag::Calibrating:
      setIcon(*healthIcon_, healthIconID_,
              white ? IconID::SensCalibrateAQIWhite : IconID::SensCalibrateAQI);
      break;
    default:
      healthHidden = true;
      break;
  }
  if (ageing) {
    setIcon(*agingIcon_, agingIconID_, white ? IconID::SensAgingAQIWhite : IconID::SensAgingAQI);
  }
  const bool agingHidden = !ageing;
  // Clearing the next time lets the next Blink toggle at once, and a false last state makes that
  // toggle show the icon. So a health icon that has just appeared shows at the next tick and hides
  // 500 ms later.
  if (healthHidden != healthHidden_ || agingHidden != agingHidden_) {
    nextSensorIconTime_ = {};
    prevSensorIconState_ = false;
  }
  healthHidden_ = healthHidden;
  agingHidden_ = agingHidden;
}

// The blink time is kept; the next Blink hides the health icon through its hidden branch.
void aqiStatusIcons::HideAll() {
  healthHidden_ = true;
  agingHidden_ = true;
  healthIcon_->Hide();
  agingIcon_->Hide();
}

void aqiStatusIcons::Blink(platform::SteadyTime now) {
  if (healthHidden_) {
    SetVisible(*healthIcon_, false);
  } else if (now > nextSensorIconTime_) {
    nextSensorIconTime_ = now + kBlinkHalfPeriod;
    SetVisible(*healthIcon_, !prevSensorIconState_);
    prevSensorIconState_ = !prevSensorIconState_;
  }
  // The two icons share one place: ageing shows only while there is no health icon.
  SetVisible(*agingIcon_, !agingHidden_ && healthHidden_);
}

}  // namespace screens
