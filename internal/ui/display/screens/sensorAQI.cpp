/*
 * Shows an air quality index computed from one sensor channel. The constructor registers the
 * CalOSHA table entry, whose calculation calls back into calcAqiValueState. Update throttles
 * updateNow, which reads the chosen index, runs that entry's calculation and then shows either the
 * value (showIndex) or an error (showError). calcAqiValueState finds the channel through the
 * sensor specs, refits the curve and rebuilds the category blocks when the channel changes, and
 * evaluates the reading. It leaves the matched channel in aqiSensorData_ for showIndex's icons,
 * and confirmCategory keeps a count across refreshes before it beeps.
 */
#include "internal/ui/display/screens/sensorAQI.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>
#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/aqiRangeBars.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using tpdisplay::SensorDisplayStateFlag;

constexpr std::string_view kNoValue = "--";
constexpr std::string_view kWaitingStatus = "Waiting for first reading";
// The background while the page shows an error.
constexpr int kErrorBackground = 25;

// The text colour every label is reset to at the start of each refresh; showError never changes
// it, so an error page is always black text.
const toolkit::Color kBlack{0, 0, 0};

// The index named by the user setting is not in the table.
const helpers::Error& sensorUndetected() {
  // Built once and returned by reference; updateNow copies it and shows its message as the status.
  static const helpers::Error err = helpers::Error::New("(Sensor undetected)");
  return err;
}

// The status line for an error the index function makes of its own.
aqiValueState failed(std::string text) {
  // Both fields carry the same text: err sends updateNow to showError, and errText is what the
  // status line shows.
  aqiValueState r;
  r.err = helpers::Error::New(text);
  r.errText = std::move(text);
  return r;
}

std::shared_ptr<flexlabel::FlexLabel> pageLabel(std::string text, float size) {
  using namespace flexlabel;
  return NewFlexLabel(std::move(text),
                      {WithFontSize(size), WithAligment(toolkit::TextAlign::Center),
                       WithFillMode(FillMode::FillSpace)});
}

// The theme's faces are the program's ones ("roboto-Regular.ttf", ...).
bool themeFontIsRoboto() {
  // Only the first kFontFamily.size() characters of the name are compared, ignoring case; a
  // shorter name compares as a whole and does not match, and no font gives false.
  const toolkit::ResourcePtr font = toolkit::CurrentTheme().Font({});
  return font &&
         helpers::EqualFold(std::string_view(font->Name()).substr(0, images::kFontFamily.size()),
                            images::kFontFamily);
}

// The text without its first `count` characters (a UTF-8 sequence is one character).
std::string withoutFirstChars(std::string_view text, int count) {
  // Each step drops as many bytes as DecodeRune reports for the next character. A count of zero or
  // less returns the whole text, and running out of text stops early.
  for (int i = 0; i < count && !text.empty(); ++i) {
    text.remove_prefix(helpers::DecodeRune(text).second);
  }
  return std::string(text);
}

}  // namespace

SensorAQIScreen::SensorAQIScreen(const ScreenDeps& deps) {
  aqiIndexInfo calOSHA = CalOSHAIndexInfo();
  // The lambda captures this, so the table entry is only valid while the screen lives.
  calOSHA.calcAQIValue = [this](const aqiIndexInfo& entry) {
    return calcAqiValueState(kAqiChannel, entry);
  };
  aqiIndexInfoList_.emplace(std::string(kCalOSHAIndex), std::move(calOSHA));
  // The category blocks get text size 13 under the Roboto faces, otherwise 12.
  rangeBarTextSize_ = themeFontIsRoboto() ? 13 : 12;
  build(deps, FrameFor(tpdisplay::ScreenMode::SensorAQI), [this] { return buildContent(); });
}

toolkit::ContainerPtr SensorAQIScreen::buildContent() {
  w_.title = pageLabel("AQI", 27);
  w_.status = pageLabel("", 18);
  w_.value = pageLabel(std::string(kNoValue), 72);
  w_.source = pageLabel("", 16);
  w_.index = pageLabel("", 16);
  w_.healthIcon = icons_.healthIcon();
  w_.agingIcon = icons_.agingIcon();
  // Empty until newFit adds one block per category.
  w_.rangeBars = toolkit::NewContainer(std::make_shared<rangeBarLayout>(), {});

  auto titleRow = toolkit::NewGridWithColumns(1, {w_.title, w_.status});
  auto icons = layouts::NewLeftAndRightContainer(
      {}, {layouts::NewSizedItem(nullptr, 5, 0), w_.agingIcon, w_.healthIcon});
  // The value is kept in the middle column by a spacer on its left and the icons on its right.
  auto valueRow = toolkit::NewGridWithColumns(3, {toolkit::NewSpacer(), w_.value, icons});
  auto sourceRow = toolkit::NewGridWithColumns(1, {w_.source, w_.index, toolkit::NewSpacer()});
  return toolkit::NewBorder(layouts::NewSizedItem(nullptr, 0, 10), w_.rangeBars, nullptr, nullptr,
                            {toolkit::NewGridWithColumns(1, {titleRow, valueRow, sourceRow})});
}

void SensorAQIScreen::Update() {
  // The background query and the icon blink run on every call; only the page refresh is throttled.
  frame().BackgroundUpdateQuery();
  if (throttledRefreshDue()) {
    updateNow();
  }
  icons_.Blink(clock().Steady());
}

void SensorAQIScreen::updateNow() {
  // Stamped before any early return, so every outcome of the refresh records its time.
  lastUpdated = clock().Now();
  // Without a configuration the name is empty, which matches no entry and ends as "(Sensor
  // undetected)".
  indexName_ = config() != nullptr ? config()->UserConfigStr(keys::kAQIIndex) : std::string();
  w_.index->SetText(ShownText(indexName_));
  for (const auto& label : {w_.title, w_.status, w_.value, w_.source, w_.index}) {
    label->SetFontColour(kBlack);
  }
  const auto it = aqiIndexInfoList_.find(indexName_);
  // An unknown index name and an entry without a calculation are both shown as an undetected
  // sensor.
  if (it == aqiIndexInfoList_.end() || !it->second.calcAQIValue) {
    aqiValueState r;
    r.err = sensorUndetected();
    r.errText = r.err.Message();
    showError(r);
    return;
  }
  const aqiValueState r = it->second.calcAQIValue(it->second);
  if (r.err) {
    showError(r);
  } else {
    showIndex(it->second, r);
  }
}

void SensorAQIScreen::showIndex(const aqiIndexInfo& entry, const aqiValueState& r) {
  // As the index scale writes it, not in the user's number format.
  w_.value->SetText(r.prefix + FixedText(r.value, entry.decPlaces));
  w_.status->SetText(r.description);
  setBackground(r.bkgColour);
  // A category with no text colour gets black; white text also makes the icons choose their light
  // variant.
  const toolkit::Color textColour = r.txtColour.value_or(kBlack);
  for (const auto& label : {w_.title, w_.status, w_.value, w_.source, w_.index}) {
    label->SetFontColour(textColour);
  }
  // With no matched channel, the icons fall back to healthy and not ageing.
  icons_.Choose(aqiSensorData_ ? aqiSensorData_->StateFlag : SensorDisplayStateFlag::Healthy,
                aqiSensorData_ && aqiSensorData_->AgingFlag,
                textColour == toolkit::Color(Qt::white));
  // Only a shown value feeds the category count; an error neither advances nor resets it.
  confirmCategory(r.bkgColour);
}

void SensorAQIScreen::showError(const aqiValueState& r) {
  // Waiting for a first reading shows kWaitingValue and a fixed status; any other error shows "--"
  // and its own text. The error page hides the icons and takes theme colour 25 as background.
  const bool waiting = WaitingForFirstReading(r.err);
  w_.value->SetText(std::string(waiting ? kWaitingValue : kNoValue));
  w_.status->SetText(waiting ? std::string(kWaitingStatus) : r.errText);
  icons_.HideAll();
  setBackground(ThemeColour(kErrorBackground));
}

void SensorAQIScreen::setBackground(const toolkit::Color& colour) {
  const auto& rect = frame().bkgRect();
  // The rectangle is refreshed only when the colour actually changes, and nothing happens when the
  // frame has none.
  if (rect && rect->FillColor != colour) {
    rect->FillColor = colour;
    rect->Refresh();
  }
}

// Counts consecutive refreshes whose colour differs from the last confirmed one. For example, with
// ChangeStateCount2Beep at 3 and green confirmed, three yellow refreshes count 1, 2, 3, and the
// third beeps twice and confirms yellow. A green refresh in between resets the count to 0. Before
// any confirmation, every category counts, and a threshold of 1 or less beeps at the first
// differing refresh.
void SensorAQIScreen::confirmCategory(const toolkit::Color& bkg) {
  if (config() == nullptr) {
    return;
  }
  const tpconfig::AQIConfig settings = config()->AQISettings();
  // Written as a negation so that any value not above zero turns the beep off.
  if (!(settings.ChangeBeepVolScale > 0)) {
    return;
  }
  if (prevStateColour_ && *prevStateColour_ == bkg) {
    stateChangeCount_ = 0;
    return;
  }
  // Capped so that a count that is never confirmed cannot overflow.
  if (stateChangeCount_ < INT_MAX) {
    ++stateChangeCount_;
  }
  if (stateChangeCount_ >= settings.ChangeStateCount2Beep) {
    stateChangeCount_ = 0;
    prevStateColour_ = bkg;
    if (services().Sound != nullptr) {
      services().Sound->StandardBeep(2);
    }
  }
}

aqiValueState SensorAQIScreen::calcAqiValueState(std::string_view rawName,
                                                 const aqiIndexInfo& entry) {
  std::string n;
  if (config() != nullptr) {
    const tpconfig::SensorConfig sensors = config()->SensorSettings();
    if (const auto spec = sensors.Specs.find(std::string(rawName)); spec != sensors.Specs.end()) {
      n = spec->second.DisplayName;
    }
  }
  // Set before any error check, so the source is shown even on an error page; it is empty without
  // a configuration or a spec for the channel.
  w_.source->SetText(ShownText(n));

  // Cleared first, so a channel matched on an earlier refresh never drives the icons.
  aqiSensorData_.reset();
  const tpdisplay::SensorDisplayData& data = currentSensorData;
  // An error for the data as a whole comes before any channel lookup.
  if (data.Err) {
    aqiValueState r;
    r.err = data.Err;
    r.errText = ShownText(data.Err.Message());
    return r;
  }
  if (n.empty()) {
    return failed(std::string(rawName) + " not in spec file");
  }
  // The first channel whose display name matches is used.
  const auto ch = std::find_if(data.DispData.begin(), data.DispData.end(),
                               [&n](const auto& c) { return c.DisplayName == n; });
  if (ch == data.DispData.end()) {
    return failed(ShownText(n) + " not detected");
  }
  aqiSensorData_ = *ch;
  if (ch->Error) {
    // Only err is set; showError replaces the status with kWaitingStatus anyway.
    if (WaitingForFirstReading(ch->Error)) {
      aqiValueState r;
      r.err = ch->Error;
      return r;
    }
    return failed(ShownText(n) + " error:\n" + ShownText(ch->Error.Message()));
  }

  // A refit happens only on a new channel name or when there is no fit yet, so changing FitMode
  // alone keeps the old curve.
  if (ch->DisplayName != currentFitIndxName_ || !currentFit_) {
    newFit(ch->DisplayName, rawName, entry);
  }
  const double c = ch->Value;
  if (std::isnan(c)) {
    // Not a concentration: no category can be told, and no beep should confirm one.
    return failed(ShownText(n) + " error:\nthe reading is not a number");
  }
  aqiValueState r;
  // The prefix is the mark AqiRangeMark gives for the concentration on the fit, and the index is
  // the fit evaluated at that concentration.
  r.prefix = std::string(AqiRangeMark(*currentFit_, c));
  r.value = currentFit_->Evaluate(c);
  const auto category = AqiCategoryOf(entry.rangeBars, r.value);
  // An index outside every category is reported as an error, so it is never coloured or counted.
  if (!category) {
    return failed("(no categories for the index)");
  }
  const rangeBar& bar = entry.rangeBars[*category];
  r.txtColour = bar.txtColour;
  r.description = bar.description;
  r.bkgColour = ThemeColour(bar.bkgColour);
  return r;
}

void SensorAQIScreen::newFit(const std::string& channelName, std::string_view rawName,
                             const aqiIndexInfo& entry) {
  // Recorded first, so a failed fitter is not rebuilt at every refresh.
  currentFitIndxName_ = channelName;
  const tpconfig::AQIConfig settings =
      config() != nullptr ? config()->AQISettings() : tpconfig::AQIConfig{};
  auto fit = curveFitter::NewCurveFitter(curveFitter::ModeFromString(settings.FitMode),
                                         entry.referencePts);
  // The table's own points always fit; the empty fitter stands in should they not.
  currentFit_ = fit ? std::move(*fit) : curveFitter::CurveFitter{};
  if (settings.DumpAQICurvePoints > 0) {
    writeCurveFile(settings, rawName, entry);
  }
  // The old blocks are removed so that the row always matches the current entry: one block per
  // category, labelled "<" and the std::to_string text of its maxValue.
  w_.rangeBars->RemoveAll();
  for (const rangeBar& bar : entry.rangeBars) {
    w_.rangeBars->Add(newRangeBarBlock("<" + std::to_string(bar.maxValue),
                                       ThemeColour(bar.bkgColour), rangeBarTextSize_));
  }
  w_.rangeBars->Refresh();
}

void SensorAQIScreen::writeCurveFile(const tpconfig::AQIConfig& settings, std::string_view rawName,
                                     const aqiIndexInfo& entry) {
  constexpr std::string_view kCreateFailed = "Failed to create AQI points file:";
  const int points = settings.DumpAQICurvePoints;
  // The limit is checked before any name or file is made, so an oversized request creates nothing.
  if (points > kMaxAqiCurvePoints) {
    logger().Error(kCreateFailed,
                   helpers::Error::New("more than " + std::to_string(kMaxAqiCurvePoints) +
                                       " points asked for: " + std::to_string(points)));
    return;
  }
  const auto name = AqiCurveFileName(indexName_, settings.FitMode);
  // Every failure is logged and the screen carries on; no step throws.
  if (!name) {
    logger().Error(kCreateFailed, name.error());
    return;
  }
  auto file = CreateAqiCurveFile(*name);
  if (!file) {
    logger().Error(kCreateFailed, file.error());
    return;
  }
  const std::string text = AqiCurveFileText(entry.referencePts, *currentFit_, rawName, points);
  // The file is moved into WriteAqiCurveFile, which takes it over.
  if (const helpers::Error err = WriteAqiCurveFile(std::move(*file), *name, text)) {
    logger().Error("Failed to write AQI points file:", err);
    return;
  }
  logger().Info("AQI points file created: " + helpers::Quote(*name), points, "points");
}

std::string SensorAQIScreen::ScreenAsObject() {
  screenparse::Details details;
  details.Title = std::string(tpdisplay::String(frame().ScrnMode));
  details.Details = {
      {"value", w_.value->Text()},
      {"source", w_.source->Text()},
      {"index", w_.index->Text()},
  };
  // What is left of the status after its first four characters, behind " AQI".
  if (const std::string rest = withoutFirstChars(w_.status->Text(), 4); !rest.empty()) {
    // For example, a status of "Good air" loses "Good" and gives " AQI air".
    details.Details["AQI"] = " AQI" + rest;
  }
  screenparse::Screen s;
  s.Details = std::move(details);
  // ScreenObjectLine turns the encoded screen into the line the display reports.
  return ScreenObjectLine(s);
}

}  // namespace screens
