// The AQI screen (mode 4, "SensorAQI"): an Air Quality Index worked out from the head's
// PM2.5 channel through the screen's own index table (aqiIndex.hpp) and a curve fitter: a
// large index value, its category, the channel and index names, and a row of coloured
// category blocks along the bottom (aqiRangeBars.hpp). The background takes the category's
// colour and the texts turn white on the two darkest. A warming-up or calibrating channel
// is marked by a blinking icon (500 ms on, 500 ms off), an ageing one by a steady icon in
// the same place (aqiStatusIcons.hpp). When configured, two beeps confirm a category that
// has held for a number of refreshes, and a new fit writes the fitted curve to a CSV file
// in the working directory.
//
// The page refreshes from Update at most once per display setting
// SensorValueUpdateInterval (at once when the wall clock went back); the blink runs at
// every Update on the steady clock. Built once by the display and never destroyed; the
// fit, the confirmed category and its count survive screen changes. UI thread (and the
// display's other callers, which the display serialises); nothing here takes a lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/curveFitter/curveFitter.hpp"
#include "internal/ui/display/screens/aqiIndex.hpp"
#include "internal/ui/display/screens/aqiStatusIcons.hpp"
#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace screens {

class SensorAQIScreen final : public sensorBaseScreen {
 public:
  explicit SensorAQIScreen(const ScreenDeps& deps);

  // The bars' refresh; the page's when more than the update interval has passed since the
  // last one (or the wall clock went back); then the health icon's blink.
  void Update() override;
  // {"About": {"Title": "SensorAQI", "Details": {"value", "source", "index"[, "AQI"]}}};
  // "AQI" is " AQI" + the status text without its first four characters, present when
  // the status has more than four.
  std::string ScreenAsObject() override;

  // The page's widgets.
  struct Widgets {
    std::shared_ptr<flexlabel::FlexLabel> title, status, value, source, index;
    std::shared_ptr<toolkit::Icon> healthIcon, agingIcon;
    toolkit::ContainerPtr rangeBars;  // the category blocks
  };
  const Widgets& widgets() const { return w_; }
  // The icon each status icon shows.
  images::IconID healthIconID() const { return icons_.healthIconID(); }
  images::IconID agingIconID() const { return icons_.agingIconID(); }
  bool healthIconHidden() const { return icons_.healthIconHidden(); }
  bool agingIconHidden() const { return icons_.agingIconHidden(); }
  int stateChangeCount() const { return stateChangeCount_; }
  float rangeBarTextSize() const { return rangeBarTextSize_; }

 private:
  toolkit::ContainerPtr buildContent();
  void updateNow();
  void showIndex(const aqiIndexInfo& entry, const aqiValueState& r);
  void showError(const aqiValueState& r);
  void confirmCategory(const toolkit::Color& bkg);
  void setBackground(const toolkit::Color& colour);

  // The index of an entry from the current data (channel raw name rawName).
  aqiValueState calcAqiValueState(std::string_view rawName, const aqiIndexInfo& entry);
  // A new fit over the entry's points for the channel shown as channelName; the curve
  // file and the category blocks.
  void newFit(const std::string& channelName, std::string_view rawName, const aqiIndexInfo& entry);
  void writeCurveFile(const tpconfig::AQIConfig& settings, std::string_view rawName,
                      const aqiIndexInfo& entry);

  std::map<std::string, aqiIndexInfo, std::less<>> aqiIndexInfoList_;
  std::string indexName_;  // the user setting "dAQIIndex" at the last refresh
  std::string currentFitIndxName_;
  std::optional<curveFitter::CurveFitter> currentFit_;
  std::optional<tpdisplay::DisplayDetail> aqiSensorData_;
  std::optional<toolkit::Color> prevStateColour_;
  int stateChangeCount_ = 0;
  float rangeBarTextSize_ = 12;

  Widgets w_;
  aqiStatusIcons icons_;
};

}  // namespace screens
