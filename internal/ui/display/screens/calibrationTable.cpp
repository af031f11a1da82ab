/*
 * Builds and draws the calibration table. buildPage makes the title, the serial line, the headings
 * and eleven hidden rows. Each snapshot becomes a list of channel facts, and a change against the
 * previous snapshot sets a flag that stays set until Update consumes it. redraw then hides every
 * row and shows either the head error or the serial number plus up to kRows rows, sized by how
 * many are shown. ScreenAsObject reads the labels' texts back.
 */
#include "internal/ui/display/screens/calibrationTable.hpp"

#include <QColor>

#include <cmath>

#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;

constexpr float kCalibrationTitleSize = 22;
constexpr float kTableTextSize = 15;

// The text size of the rows for the number of rows shown: up to 8 rows fit the LCD under
// the title and headings at the table's size; more rows get a smaller one so that all 11
// fit in 320 pixels.
float rowTextSize(std::size_t rows) {
  if (rows <= 8) return kTableTextSize;
  if (rows == 9) return 14;
  if (rows == 10) return 12;
  // redraw never passes more than kRows, so this size is reached only with exactly 11 rows.
  return 11;
}
constexpr int kColumns = 3;
constexpr float kOffsetIndent = 25;
constexpr float kSpanIndent = 15;

bool sameFloat(float a, float b) {
  // A NaN never equals itself under ==, so without this check an unchanged NaN gain would count as
  // a change and redraw at every tick.
  return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameError(const helpers::Error& a, const helpers::Error& b) {
  // A fresh Error object comes with each snapshot; two set errors with the same message, such as
  // two separate "comms timeout" errors, count as the same.
  return a == b || (a && b && a.Message() == b.Message());
}

std::shared_ptr<flexlabel::FlexLabel> tableLabel(const std::string& text, toolkit::Color colour) {
  return flexlabel::NewFlexLabel(
      text, {flexlabel::WithFontSize(kTableTextSize), flexlabel::WithFontColour(colour)});
}

// A row of the table: name, then offset and span each after a fixed indent.
toolkit::ContainerPtr tableRow(const toolkit::Object& name, const toolkit::Object& offset,
                               const toolkit::Object& span) {
  // Every row is a grid of the same column count, so the columns line up across the headings and
  // all rows.
  return toolkit::NewGridWithColumns(
      kColumns, {name, toolkit::NewHBox({layouts::NewSizedItem(nullptr, kOffsetIndent, 0), offset}),
                 toolkit::NewHBox({layouts::NewSizedItem(nullptr, kSpanIndent, 0), span})});
}

}  // namespace

bool operator==(const chanCalib& a, const chanCalib& b) {
  // The comparison includes the raw name and type as well as the shown name.
  return a.rawName == b.rawName && a.dispName == b.dispName && a.chanType == b.chanType &&
         sameFloat(a.userSpanInfo.Gain, b.userSpanInfo.Gain) &&
         sameFloat(a.userSpanInfo.Offset, b.userSpanInfo.Offset) && sameError(a.err, b.err);
}

CurSensorCalibScreen::CurSensorCalibScreen(const ScreenDeps& deps) {
  // The labels are created inside buildPage, which build calls while the frame is made.
  build(deps, FrameFor(M::CurrentSensorCalibration), [this] { return buildPage(); });
}

toolkit::ContainerPtr CurSensorCalibScreen::buildPage() {
  const QColor white(Qt::white);
  auto title = flexlabel::NewFlexLabel(
      "Current Calibration",
      {flexlabel::WithFontSize(kCalibrationTitleSize), flexlabel::WithFontColour(ThemeColour(30)),
       flexlabel::WithAligment(toolkit::TextAlign::Center),
       flexlabel::WithFillMode(flexlabel::FillMode::FillSpace)});
  // The serial line's span member is never set and stays null.
  serialNumLabel_.label = flexlabel::NewFlexLabel("", {flexlabel::WithFontColour(white)});
  serialNumLabel_.zOffset = flexlabel::NewFlexLabel("", {flexlabel::WithFontColour(white)});
  headings_ = {tableLabel("Sensor", ThemeColour(3)), tableLabel("Offset", ThemeColour(3)),
               tableLabel("Span", ThemeColour(3))};

  std::vector<toolkit::Object> objects = {
      layouts::NewSizedItem(nullptr, 0, 5),
      title,
      layouts::NewSizedItem(nullptr, 0, 5),
      serialNumLabel_.label,
      serialNumLabel_.zOffset,
      tableRow(headings_[0], headings_[1], headings_[2]),
  };
  for (labelPair& row : chanDataLabels_) {
    row.label = tableLabel("", white);
    row.zOffset = tableLabel("", white);
    row.span = tableLabel("", white);
    // Rows stay hidden until a redraw with channels.
    row.label->Hide();
    row.zOffset->Hide();
    row.span->Hide();
    objects.push_back(tableRow(row.label, row.zOffset, row.span));
  }
  return toolkit::NewVBox(std::move(objects));
}

tpdisplay::ScreenMode CurSensorCalibScreen::UpdateSensorData(
    bool /*current*/, const tpdisplay::SensorDisplayData& data) {
  setCurrentCalibData(data.Err, data.SerialNumber, data.DispData, data.IsLegacy);
  return M::Current;
}

void CurSensorCalibScreen::setCurrentCalibData(const helpers::Error& err,
                                               const std::string& serialNumber,
                                               const std::vector<tpdisplay::DisplayDetail>& details,
                                               bool isLegacy) {
  std::vector<chanCalib> channels;
  channels.reserve(details.size());
  for (const tpdisplay::DisplayDetail& d : details) {
    channels.push_back(chanCalib{d.Error, d.Name, d.DisplayName, d.Type, d.UserSpanInfo});
  }
  // The flag accumulates: a change seen between two Updates stays flagged even if a later snapshot
  // returns to the facts last drawn. Each comparison is against the previous snapshot, not against
  // what is drawn.
  calibChanged_ = calibChanged_ || !sameError(err_, err) || serialNumber_ != serialNumber ||
                  channels != chanCalib_;
  err_ = err;
  serialNumber_ = serialNumber;
  chanCalib_ = std::move(channels);
  isLegacy_ = isLegacy;  // no part of the change test
}

void CurSensorCalibScreen::Update() {
  frame().BackgroundUpdateQuery();
  // Update runs at every tick, so unchanged snapshots cost only the frame's refresh.
  if (!calibChanged_) {
    return;
  }
  calibChanged_ = false;
  redraw();
}

void CurSensorCalibScreen::redraw() {
  // On a head error the caption line keeps showing, now with the error text.
  if (err_) {
    serialNumLabel_.zOffset->Hide();
  } else {
    serialNumLabel_.zOffset->Show();
  }
  // Every row is hidden first, so rows beyond the new channel count disappear.
  for (labelPair& row : chanDataLabels_) {
    row.label->Hide();
    row.zOffset->Hide();
    row.span->Hide();
  }
  if (err_) {
    serialNumLabel_.label->SetText("Err: " + ShownText(err_.Message()));
    return;
  }
  serialNumLabel_.label->SetText("Head SerialNumber:");
  serialNumLabel_.zOffset->SetText("  " + ShownText(serialNumber_));
  // For example, 14 channels show as 11 rows; the rest are never drawn.
  const std::size_t shown = std::min(chanCalib_.size(), kRows);
  const float size = rowTextSize(shown);
  for (labelPair& row : chanDataLabels_) {
    // Only the name label's size is tested, because all three labels of a row are always set
    // together.
    if (row.label->FontSize() != size) {
      row.label->SetFontSize(size);
      row.zOffset->SetFontSize(size);
      row.span->SetFontSize(size);
    }
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const chanCalib& ch = chanCalib_[i];
    labelPair& row = chanDataLabels_[i];
    row.label->SetText(ShownText(ch.dispName, kNameChars));
    // An error that only means no reading yet still shows the calibration, like a healthy channel.
    const bool failed = ch.err && !WaitingForFirstReading(ch.err);
    if (failed) {
      // The span stays hidden from the loop above, and its text is left as it was.
      row.zOffset->SetText(ShownText(ch.err.Message()));
    } else {
      // Legacy heads show N/A for the offset but still show the span.
      row.zOffset->SetText(isLegacy_ ? std::string("N/A")
                                     : localise(FixedText(ch.userSpanInfo.Offset, 3)));
      row.span->SetText(localise(FixedText(ch.userSpanInfo.Gain, 3)));
      row.span->Show();
    }
    row.label->Show();
    row.zOffset->Show();
  }
}

std::string CurSensorCalibScreen::ScreenAsObject() {
  screenparse::Details details{std::string(tpdisplay::String(frame().ScrnMode)), {}};
  // On a head error the key is the "Err: " caption and the value is the hidden serial text.
  details.Details[serialNumLabel_.label->Text()] = serialNumLabel_.zOffset->Text();
  // Every row is read, hidden ones included; rows never given a name all write the same "offset:"
  // and "span:" keys.
  for (const labelPair& row : chanDataLabels_) {
    details.Details["offset:" + row.label->Text()] = row.zOffset->Text();
    details.Details["span:" + row.label->Text()] = row.span->Text();
  }
  screenparse::Screen s;
  s.Details = std::move(details);
  return ScreenObjectLine(s);
}

}  // namespace screens
