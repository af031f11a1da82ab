// The calibration table (screen mode 22): the connected head's serial number and, for up to
// 11 channels, the name, the zero offset and the span (gain) of the user calibration in
// force. The rows' text gets smaller from nine rows on, so that eleven fit on the LCD.
// Every snapshot is handed over (UpdateSensorData); the table is redrawn, whole, at
// the next Update only when the head error, the serial number or the channels' calibration
// facts changed. UI thread only (the display's caller); no lock.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"

namespace screens {

// One line of the table: the channel name (or the caption), its offset (or the serial
// number) and its span.
struct labelPair {
  std::shared_ptr<flexlabel::FlexLabel> label;
  std::shared_ptr<flexlabel::FlexLabel> zOffset;
  std::shared_ptr<flexlabel::FlexLabel> span;  // none on the serial-number line
};

// The calibration facts of one channel.
struct chanCalib {
  helpers::Error err;
  std::string rawName;
  std::string dispName;
  tpsensor::SensorType chanType = tpsensor::SensorType::Unknown;
  tpsensor::SpanInfo userSpanInfo{};

  // Same texts, type and span values (a NaN equals a NaN), and errors that are the same or
  // have the same text.
  friend bool operator==(const chanCalib& a, const chanCalib& b);
};

class CurSensorCalibScreen final : public Screen {
 public:
  // The table's rows; further channels are left out.
  static constexpr std::size_t kRows = 11;
  // Characters of a channel name shown.
  static constexpr std::size_t kNameChars = 10;

  explicit CurSensorCalibScreen(const ScreenDeps& deps);

  // Keeps the snapshot's calibration facts; stays on the current screen.
  tpdisplay::ScreenMode UpdateSensorData(bool current,
                                         const tpdisplay::SensorDisplayData& data) override;
  // The frame's refresh, then the table when the facts changed since it was last drawn.
  void Update() override;
  // {"About": {"Title": ..., "Details": {caption: serial, "offset:<name>": offset,
  // "span:<name>": span, ...}}} from the texts last set, hidden rows included.
  std::string ScreenAsObject() override;

  const labelPair& SerialLine() const { return serialNumLabel_; }
  const std::array<labelPair, kRows>& Rows() const { return chanDataLabels_; }
  const std::array<std::shared_ptr<flexlabel::FlexLabel>, 3>& Headings() const { return headings_; }

 private:
  toolkit::ContainerPtr buildPage();
  void setCurrentCalibData(const helpers::Error& err, const std::string& serialNumber,
                           const std::vector<tpdisplay::DisplayDetail>& details, bool isLegacy);
  void redraw();

  labelPair serialNumLabel_;
  std::array<std::shared_ptr<flexlabel::FlexLabel>, 3> headings_;
  std::array<labelPair, kRows> chanDataLabels_;
  bool calibChanged_ = false;
  helpers::Error err_;
  std::string serialNumber_;
  std::vector<chanCalib> chanCalib_;
  bool isLegacy_ = false;
};

}  // namespace screens
