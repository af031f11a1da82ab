// The About page of the sensor head (screen mode 16): head error, product, serial number,
// name, firmware, channel count and fan, with a hint that Right shows the calibration
// table. Every snapshot is handed over (UpdateSensorData); the page is redrawn at the next
// Update only when the head's identity is new and the head error is not the one already
// shown. UI thread only (the display's caller); no lock.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "internal/ui/display/screens/aboutPage.hpp"
#include "internal/ui/display/screens/baseScreens.hpp"

namespace screens {

class AboutSensorHeadScreen final : public Screen {
 public:
  explicit AboutSensorHeadScreen(const ScreenDeps& deps);

  // Takes the head's identity from the snapshot; stays on the current screen.
  tpdisplay::ScreenMode UpdateSensorData(bool current,
                                         const tpdisplay::SensorDisplayData& data) override;
  // Shows the identity taken last when it has not been shown yet.
  void Update() override;
  // {"About": {"Title": "About SensorHead", "Details": {...}}}, "Fan:" only while shown.
  std::string ScreenAsObject() override;

  // The rows, in the order shown.
  enum row : int { HeadError, Product, SerialNum, Name, Firmware, Channels, Fan, rowCount };
  const aboutRow& Row(row r) const { return rows_[r]; }
  const std::shared_ptr<flexlabel::FlexLabel>& Hint() const { return hint_; }

 private:
  // The head identity to show (a legacy head's serial number is left empty).
  struct headIdentity {
    helpers::Error err;
    std::string hwFan;
    std::string productType;
    std::string serialNumber;
    std::string headName;
    std::string fwVersion;
    int channelCount = 0;
  };

  toolkit::ContainerPtr buildPage();
  void show();

  std::array<aboutRow, rowCount> rows_;
  std::shared_ptr<flexlabel::FlexLabel> hint_;
  std::string lastErr_;  // text of the last head error taken
  bool newData_ = false;
  headIdentity headData_;
};

// The fan as the page shows it: "Unknown", "No", "Yes" or "Yes (fixed speed)".
std::string FanText(const hvmsg::FanInfo& fan);

}  // namespace screens
