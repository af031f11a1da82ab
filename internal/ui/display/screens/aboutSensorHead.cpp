/*
 * Shows the sensor head's identity from the display's sensor snapshots. UpdateSensorData runs for
 * every snapshot: it takes the snapshot's new-data flag, clears the flag when the head error
 * repeats the last error text, and copies the identity into headData_ only while the flag holds.
 * Update then redraws through show once for such an identity, clears the flag, and only then asks
 * the frame for its background refresh. ScreenAsObject reads the values back under its own key
 * table and leaves out the fan while it is hidden.
 */
#include "internal/ui/display/screens/aboutSensorHead.hpp"

#include <QColor>

#include <string_view>

#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/shownText.hpp"

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;

constexpr const char* kHeadCaptions[AboutSensorHeadScreen::rowCount] = {
    "Head Error:", "Product:", "SerialNum:", "Name:", "Firmware:", "Channels:", "Fan:",
};
// The description's keys, row by row (the serial number's differs from its caption).
constexpr const char* kDescriptionKeys[AboutSensorHeadScreen::rowCount] = {
    "Head Error:", "Product:", "SerialNumber:", "Name:", "Firmware:", "Channels:", "Fan:",
};

constexpr std::string_view kFanUnknown = "Unknown";

// Empty becomes "-"; any other text is cleaned for display.
std::string orDash(const std::string& text) {
  return text.empty() ? "-" : ShownText(text);
}

// One leading lower-case "v" is dropped before one is prepended, so "v1.0" stays "v1.0", "vv1"
// stays "vv1", and "V2" becomes "vV2".
std::string firmwareText(const std::string& version) {
  if (version.empty()) {
    return "-";
  }
  const std::string shown = ShownText(version);
  std::string_view v(shown);
  if (v.starts_with('v')) {
    v.remove_prefix(1);
  }
  return std::string("v").append(v);
}

}  // namespace

std::string FanText(const hvmsg::FanInfo& fan) {
  // This text is also the marker show uses to hide the fan row.
  if (!fan.InfoKnown) {
    return std::string(kFanUnknown);
  }
  if (!fan.HasFan) {
    return "No";
  }
  return fan.CanSetFanSpeed ? "Yes" : "Yes (fixed speed)";
}

AboutSensorHeadScreen::AboutSensorHeadScreen(const ScreenDeps& deps) {
  build(deps, FrameFor(M::AboutSensorHead), [this] { return buildPage(); });
}

toolkit::ContainerPtr AboutSensorHeadScreen::buildPage() {
  std::vector<toolkit::Object> objects;
  for (int i = 0; i < rowCount; ++i) {
    rows_[i] = newAboutRow(kHeadCaptions[i]);
    objects.push_back(rows_[i].row);
  }
  // Stays until the first snapshot that carries new data.
  rows_[HeadError].value->SetText("No Head");
  hint_ = flexlabel::NewFlexLabel(
      "Current Sensor Calibrations >>",
      {flexlabel::WithFontSize(13), flexlabel::WithFontColour(QColor(Qt::white))});
  // A 30-high gap separates the rows from the right-aligned hint.
  objects.push_back(layouts::NewSizedItem(nullptr, 0, 30));
  objects.push_back(
      layouts::NewLeftAndRightContainer({}, {hint_}, {layouts::WithMargins(0, 0, 0, 0)}));
  return newAboutPage(newAboutTitle("About Sensor Head", QColor(Qt::white)), std::move(objects));
}

tpdisplay::ScreenMode AboutSensorHeadScreen::UpdateSensorData(
    bool /*current*/, const tpdisplay::SensorDisplayData& data) {
  // Each call sets the flag afresh, so whether Update redraws depends only on the latest snapshot.
  newData_ = data.IsNewData;
  if (!data.Err) {
    lastErr_.clear();
  } else if (data.Err.Message() == lastErr_) {
    newData_ = false;  // this error is already shown
  } else {
    lastErr_ = data.Err.Message();
  }
  if (newData_) {
    // A legacy head's serial is left empty, which show turns into "-"; the channel count is the
    // number of display entries.
    headData_ = headIdentity{
        .err = data.Err,
        .hwFan = FanText(data.Fan),
        .productType = data.ProductType,
        .serialNumber = data.IsLegacy ? std::string() : data.SerialNumber,
        .headName = data.HeadName,
        .fwVersion = data.FWVersion,
        .channelCount = static_cast<int>(data.DispData.size()),
    };
  }
  return M::Current;
}

void AboutSensorHeadScreen::Update() {
  if (!newData_) {
    return;
  }
  newData_ = false;
  show();
  frame().BackgroundUpdateQuery();
}

void AboutSensorHeadScreen::show() {
  const headIdentity& h = headData_;
  if (!h.err) {
    rows_[HeadError].value->SetText("(None)");
    rows_[Product].value->SetText(orDash(h.productType));
    rows_[SerialNum].value->SetText(orDash(h.serialNumber));
    rows_[Name].value->SetText(orDash(h.headName));
    rows_[Firmware].value->SetText(firmwareText(h.fwVersion));
    rows_[Channels].value->SetText(localise(std::to_string(h.channelCount)));
    rows_[Fan].value->SetText(h.hwFan);
  } else {
    rows_[HeadError].value->SetText(ShownText(h.err.Message()));
    for (const row r : {Product, SerialNum, Name, Firmware, Channels, Fan}) {
      rows_[r].value->SetText("-");
    }
  }
  // The fan row's visibility follows the fan text even on error, when its value reads "-".
  rows_[Fan].SetShown(h.hwFan != kFanUnknown);
}

std::string AboutSensorHeadScreen::ScreenAsObject() {
  screenparse::Details details{std::string(tpdisplay::String(frame().ScrnMode)), {}};
  for (int i = 0; i < rowCount; ++i) {
    // The fan is the only row that show can hide.
    if (i == Fan && !rows_[Fan].value->Visible()) {
      continue;
    }
    details.Details[kDescriptionKeys[i]] = rows_[i].value->Text();
  }
  screenparse::Screen s;
  s.Details = std::move(details);
  return ScreenObjectLine(s);
}

}  // namespace screens
