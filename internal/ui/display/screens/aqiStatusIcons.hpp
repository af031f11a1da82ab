// The AQI screen's two status icons, which share one place: the health icon of a channel
// warming up or calibrating, blinking 500 ms on and 500 ms off, and the steady ageing icon,
// shown only while there is no health icon. Each comes in a dark form and in a white one
// for the categories whose texts are white.
//
// Choose (or HideAll) says which icons are wanted after a refresh; Blink, called at every
// display tick, shows and hides them. When either icon comes or goes the blink starts
// again, shown first.
//
// UI thread only; nothing here takes a lock.
#pragma once

#include <memory>

#include "internal/platform/clock.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace screens {

class aqiStatusIcons {
 public:
  // Both icons hidden, showing the dark warming-up and ageing pictures.
  aqiStatusIcons();

  // The icons for a channel: warming up or calibrating gives the health icon, any other
  // state none; the ageing flag gives the ageing icon. White picks the white pictures.
  void Choose(tpdisplay::SensorDisplayStateFlag state, bool ageing, bool white);
  // Neither icon (the page shows an error); the blink state is left as it is.
  void HideAll();
  // Hides the health icon when there is none; otherwise, once `now` is past the next blink
  // time, shows or hides it in turn and sets the next time 500 ms on. The ageing icon
  // shows while it is wanted and the health icon is not.
  void Blink(platform::SteadyTime now);

  const std::shared_ptr<toolkit::Icon>& healthIcon() const { return healthIcon_; }
  const std::shared_ptr<toolkit::Icon>& agingIcon() const { return agingIcon_; }
  // The picture each icon shows.
  images::IconID healthIconID() const { return healthIconID_; }
  images::IconID agingIconID() const { return agingIconID_; }
  // Whether each icon is left out (not whether it is visible at this moment).
  bool healthIconHidden() const { return healthHidden_; }
  bool agingIconHidden() const { return agingHidden_; }

 private:
  images::IconID healthIconID_ = images::IconID::SensWarmupAQI;
  images::IconID agingIconID_ = images::IconID::SensAgingAQI;
  std::shared_ptr<toolkit::Icon> healthIcon_;
  std::shared_ptr<toolkit::Icon> agingIcon_;
  bool healthHidden_ = true;
  bool agingHidden_ = true;
  platform::SteadyTime nextSensorIconTime_{};
  bool prevSensorIconState_ = false;
};

}  // namespace screens
