/*
 * Shows one sensor channel in detail: its name and unit, the value or an error, its state, and its
 * 1- and 5-minute average, maximum and minimum. The constructor builds the label tree once through
 * `buildContent`; after that, `Update` runs `updateNow` only when the throttle allows. `updateNow`
 * picks the channel at `sensorIndex_` from the latest `currentSensorData`, fills the upper labels
 * and then calls `updateStatistics`. `ShowNextSensor` and `ResetLRNavigation` move `sensorIndex_`;
 * a move through `ShowNextSensor` refreshes at once and writes the new page to the activity log.
 * `ScreenAsObject` reports the current label texts.
 */
#include "internal/ui/display/screens/sensorDetails.hpp"

#include "internal/ui/display/screens/shownText.hpp"

#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace screens {

namespace {

using namespace std::chrono_literals;
using flexlabel::NewFlexLabel;
using tpdisplay::SensorDisplayStateFlag;

// Shown in place of each statistic when there are no statistics yet.
constexpr std::string_view kNoStats = "--";
// Shown inside the four statistic titles when there is no time window yet, as in "Average (---)".
constexpr std::string_view kNoWindow = "---";

// What a failed channel that reports no error of its own is shown with.
const helpers::Error& newSensorRequired() {
  static const helpers::Error err = helpers::Error::New("New Sensor Required");
  return err;
}

// Builds a 15-point label for the lower table; `italic` adds an italic style, which the state-note
// row uses.
std::shared_ptr<flexlabel::FlexLabel> rowLabel(std::string text, bool italic = false) {
  std::vector<flexlabel::Option> options{flexlabel::WithFontSize(15)};
  if (italic) {
    options.push_back(flexlabel::WithStyle(toolkit::TextStyle{.Italic = true}));
  }
  return NewFlexLabel(std::move(text), options);
}

// A title on the left and its value on the right, without margins.
toolkit::ContainerPtr titledRow(const toolkit::Object& title, const toolkit::Object& value) {
  return layouts::NewLeftAndRightContainer({title}, {value});
}

// A healthy channel that is ageing reads "Aging" here. A channel that is ageing in any other state
// keeps its state name, and `updateNow` adds the ageing note on the row below.
std::string stateText(const tpdisplay::DisplayDetail& ch) {
  if (ch.StateFlag == SensorDisplayStateFlag::Healthy && ch.AgingFlag) {
    return "Aging";
  }
  return std::string(tpdisplay::String(ch.StateFlag));
}

}  // namespace

// Turns the time since the first sample into the titles of the two statistics windows. Under 5 s
// both are "---". Under 60 s both read "<n> sec". Under 270 s the short window is "1 min" and the
// long one is minutes and seconds. From 270 s on, the titles are "1 min" and "5 min".
StatsWindows StatsWindowsFor(std::chrono::nanoseconds t) {
  if (t < 5s) {
    return {std::string(kNoWindow), std::string(kNoWindow)};
  }
  // Rounds to whole seconds, to the nearest and halves away from zero. Because the 60 s check
  // below uses the unrounded time, 59.6 s shows "60 sec". 125.4 s gives e = 125 and "2 min 5s".
  const long long e = std::llround(std::chrono::duration<double>(t).count());
  if (t < 60s) {
    const std::string text = std::to_string(e) + " sec";
    return {text, text};
  }
  if (t < 270s) {
    return {"1 min", std::to_string(e / 60) + " min " + std::to_string(e % 60) + "s"};
  }
  return {"1 min", "5 min"};
}

// The content is built through a callback handed to `build`, so `labels_` is filled while the
// frame is put together.
SensorDetailsScreen::SensorDetailsScreen(const ScreenDeps& deps) {
  build(deps, FrameFor(tpdisplay::ScreenMode::SensorDetails), [this] { return buildContent(); });
}

// Creates every label in `labels_` and places them in a single column. The top half holds the name
// and value, centred. The bottom half holds the title/value rows, with a spacer at the end.
toolkit::ContainerPtr SensorDetailsScreen::buildContent() {
  using flexlabel::FillMode;
  using flexlabel::WithAligment;
  using flexlabel::WithFillMode;
  using flexlabel::WithFontColour;
  using flexlabel::WithFontSize;
  Labels& l = labels_;
  l.name = NewFlexLabel(
      "", {WithFontSize(20), WithFontColour(ThemeColour(12)),
           WithAligment(toolkit::TextAlign::Center), WithFillMode(FillMode::FillSpace)});
  l.value = NewFlexLabel(
      "", {WithFontSize(50), WithFontColour(ThemeColour(13)),
           WithAligment(toolkit::TextAlign::Center), WithFillMode(FillMode::FillSpace)});
  l.stp = NewFlexLabel("", {WithFontSize(10), WithFontColour(ThemeColour(13))});
  // Stays hidden until a refresh finds a channel with a positive STP factor.
  l.stp->Hide();
  l.statusTitle = rowLabel("Sensor State");
  l.status = rowLabel("");
  l.statusNote = rowLabel("State", true);
  l.avg1Title = rowLabel("Average (1 min)");
  l.avg1 = rowLabel("");
  l.avgTitle = rowLabel("Average (5 min)");
  l.avg = rowLabel("");
  l.maxTitle = rowLabel("Maximum (5 min)");
  l.max = rowLabel("");
  l.minTitle = rowLabel("Minimum (5min)");
  l.min = rowLabel("");

  // `stp` is created but is not placed in this tree.
  auto upper = toolkit::NewCenter({toolkit::NewVBox({l.name, l.value})});
  auto lower = toolkit::NewGridWithColumns(
      1, {titledRow(l.statusTitle, l.status), layouts::NewLeftAndRightContainer({l.statusNote}, {}),
          titledRow(l.avg1Title, l.avg1), titledRow(l.avgTitle, l.avg),
          titledRow(l.maxTitle, l.max), titledRow(l.minTitle, l.min), toolkit::NewSpacer()});
  return toolkit::NewGridWithColumns(1, {upper, lower});
}

// Formats with a fixed number of decimals and then passes the text through `localise`.
std::string SensorDetailsScreen::number(double value, int decimals) const {
  return localise(FixedText(value, decimals));
}

// `BackgroundUpdateQuery` runs on every tick. The labels change only when `throttledRefreshDue`
// says a refresh is due.
void SensorDetailsScreen::Update() {
  frame().BackgroundUpdateQuery();
  if (throttledRefreshDue()) {
    updateNow();
  }
}

// `lastUpdated` is set before the work, so the throttle counts from the start of this refresh.
void SensorDetailsScreen::updateNow() {
  lastUpdated = clock().Now();
  const auto& channels = currentSensorData.DispData;
  // A default-constructed channel that is shown when no channel data exists, so the code below can
  // always dereference `ch`.
  static const tpdisplay::DisplayDetail kNoChannel{};
  const tpdisplay::DisplayDetail* ch = &kNoChannel;
  // If the index is out of range and channels exist, it falls back to the first channel and stores
  // 0. With no channels the index is left as it is.
  if (sensorIndex_ >= 0 && static_cast<std::size_t>(sensorIndex_) < channels.size()) {
    ch = &channels[static_cast<std::size_t>(sensorIndex_)];
  } else if (!channels.empty()) {
    sensorIndex_ = 0;
    ch = &channels.front();
  }

  const std::string u = UnitText{ch->Type, config()}.String();
  helpers::Error err = ch->Error;
  // `err` is a copy, so the message put in for a failed channel with no error of its own never
  // changes the data that was received.
  if (ch->StateFlag == SensorDisplayStateFlag::Failed && !err) {
    err = newSensorRequired();
  }
  // Waiting is judged from the channel's own error, and this branch comes first. A channel that is
  // both failed and waiting therefore shows the waiting texts, not "FAILED".
  const bool waiting = WaitingForFirstReading(ch->Error);
  Labels& l = labels_;
  // The STP line is hidden in the waiting and error branches, so a factor from an earlier good
  // reading does not stay on screen.
  if (waiting) {
    l.value->SetText(std::string(kWaitingValue));
    l.status->SetText(stateText(*ch));
    l.statusNote->SetText("(Waiting for first reading)");
    l.stp->Hide();
  } else if (err) {
    l.value->SetText("--");
    l.status->SetText("FAILED");
    l.statusNote->SetText(ShownText(err.Message()));
    l.stp->Hide();
  } else {
    l.value->SetText(number(ch->DisplayValue, ch->DisplayDecimalPoints));
    l.value->SetFontColour(ThemeColour(ch->DimValue ? 14 : 13));
    // A factor of zero or below means there is no conversion to show.
    if (ch->StpPPM2GM3Factor > 0) {
      l.stp->SetText("(1ppm = " + number(ch->StpPPM2GM3Factor, 3) + " mg/m³)");
      l.stp->Show();
    } else {
      l.stp->Hide();
    }
    l.status->SetText(stateText(*ch));
    // A note appears only for a channel that is ageing and not healthy; a healthy one already
    // reads "Aging" in the status.
    l.statusNote->SetText(ch->StateFlag != SensorDisplayStateFlag::Healthy && ch->AgingFlag
                              ? "Note: Sensor is aging"
                              : "");
  }
  // The name row is rewritten on every refresh, in all three branches. The unit comes from the
  // channel type and the config.
  l.name->SetText(ShownText(ch->DisplayName) + " (" + u + ")");
  updateStatistics(*ch, waiting);
}

// Fills the four statistics and their titles. The statistics read "--" while waiting, with no
// samples, or less than 5 s after the first sample. Otherwise they use the channel's decimals and
// the windows from `StatsWindowsFor`.
void SensorDetailsScreen::updateStatistics(const tpdisplay::DisplayDetail& ch, bool waiting) {
  const auto& full = ch.FullStatsData;
  const auto sinceFirst = clock().Now() - full.FirstSampTime;
  Labels& l = labels_;
  StatsWindows windows{std::string(kNoWindow), std::string(kNoWindow)};
  // Both the 5 s check here and the one in `StatsWindowsFor` use the same `sinceFirst`, so the
  // titles and the values go blank together.
  if (waiting || full.Stats.SampleCount == 0 || sinceFirst < 5s) {
    for (const auto& label : {l.avg1, l.avg, l.max, l.min}) {
      label->SetText(std::string(kNoStats));
    }
  } else {
    windows = StatsWindowsFor(sinceFirst);
    const int decimals = ch.DisplayDecimalPoints;
    l.avg1->SetText(number(ch.OneMinStatsData.Stats.Average, decimals));
    l.avg->SetText(number(full.Stats.Average, decimals));
    l.max->SetText(number(full.Stats.Max, decimals));
    l.min->SetText(number(full.Stats.Min, decimals));
  }
  // The titles are rewritten even in the blank case, where they take the "---" default.
  l.avg1Title->SetText("Average (" + windows.oneMinute + ")");
  l.avgTitle->SetText("Average (" + windows.full + ")");
  l.maxTitle->SetText("Maximum (" + windows.full + ")");
  l.minTitle->SetText("Minimum (" + windows.full + ")");
}

// Returns true when there is nothing to move to: there is a head error, or the index is already at
// the last channel (forward) or the first (backward). Otherwise it moves one channel, refreshes
// straight away without waiting for the throttle, logs the page and returns false.
bool SensorDetailsScreen::ShowNextSensor(bool forward) {
  if (currentSensorData.Err) {
    return true;
  }
  // Uses a signed count, so with no channels `count - 1` is -1 and a forward move is refused
  // instead of wrapping around.
  const auto count = static_cast<long long>(currentSensorData.DispData.size());
  if (forward) {
    if (sensorIndex_ >= count - 1) {
      return true;
    }
    ++sensorIndex_;
  } else {
    if (sensorIndex_ <= 0) {
      return true;
    }
    --sensorIndex_;
  }
  logger().Warning("show next sensor");
  updateNow();
  recordPageChange();
  return false;
}

// A positive direction selects the first channel and a negative one the last; zero leaves the
// index as it is.
void SensorDetailsScreen::ResetLRNavigation(int direction) {
  if (direction > 0) {
    sensorIndex_ = 0;
  } else if (direction < 0) {
    // With no channels this stores -1. `updateNow` then shows the empty channel and leaves the
    // index at -1.
    sensorIndex_ = static_cast<int>(currentSensorData.DispData.size()) - 1;
  }
}

// Gives the channel's `Name`, not its display name. An index out of range gives an empty string.
std::string SensorDetailsScreen::ScreenNameExtn() {
  const auto& channels = currentSensorData.DispData;
  if (sensorIndex_ < 0 || static_cast<std::size_t>(sensorIndex_) >= channels.size()) {
    return "";
  }
  return channels[static_cast<std::size_t>(sensorIndex_)].Name;
}

// Does nothing when there is no storage service. Otherwise it logs "<mode>:<channel>", or only the
// mode when either part is empty.
void SensorDetailsScreen::recordPageChange() {
  halStorager* storage = services().Storage;
  if (storage == nullptr) {
    return;
  }
  std::string text(tpdisplay::String(frame().ScrnMode));
  const std::string channel = ScreenNameExtn();
  if (!text.empty() && !channel.empty()) {
    text += ":" + channel;
  }
  // The activity log is a record for people; a failed write does not stop the page.
  (void)storage->LogUserActivity("", tphalStorage::DBActivityType::Scrn, text);
}

// Reports the texts now on the labels, not the channel data. That includes the hidden STP label's
// last text.
std::string SensorDetailsScreen::ScreenAsObject() {
  const Labels& l = labels_;
  screenparse::Details details;
  details.Title = std::string(tpdisplay::String(frame().ScrnMode));
  details.Details = {
      {"sensorName", l.name->Text()},           {"sensorValue", l.value->Text()},
      {"sensorStatus", l.status->Text()},       {"sensorError", l.statusNote->Text()},
      {"sensorAvg1Title", l.avg1Title->Text()}, {"sensorAvg1Label", l.avg1->Text()},
      {"sensorAvgTitle", l.avgTitle->Text()},   {"sensorAvgLabel", l.avg->Text()},
      {"sensorMaxTitle", l.maxTitle->Text()},   {"sensorMaxLabel", l.max->Text()},
      {"sensorMinTitle", l.minTitle->Text()},   {"sensorMinLabel", l.min->Text()},
      {"sensorSTPLabel", l.stp->Text()},
  };
  screenparse::Screen s;
  s.Details = std::move(details);
  return ScreenObjectLine(s);
}

}  // namespace screens
