#include "internal/ui/display/screens/sensorAQI.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <string_view>
#include <utility>

#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "vorrel/helpers/text.hpp"

namespace screens {

namespace {

using namespace std::chrono_literals;
using images::IconID;
using tpdisplay::SensorDisplayStateFlag;

// Three middle dots (U+00B7): the value while the channel waits for its first reading.
constexpr std::string_view kWaitingValue = "\u00B7\u00B7\u00B7";
constexpr std::string_view kNoValue = "--";
constexpr std::string_view kWaitingStatus = "Waiting for first reading";
// The background while the page shows an error.
constexpr int kErrorBackground = 25;
constexpr auto kBlinkHalfPeriod = 500ms;

const toolkit::Color kBlack{0, 0, 0};
const toolkit::Color kWhite{255, 255, 255};

// The index named by the user setting is not in the table.
const helpers::Error& sensorUndetected() {
  static const helpers::Error err = helpers::Error::New("(Sensor undetected)");
  return err;
}

// The status line for an error the index function makes of its own.
aqiValueState failed(std::string text) {
  aqiValueState r;
  r.err = helpers::Error::New(text);
  r.errText = std::move(text);
  return r;
}

toolkit::ResourcePtr iconResource(IconID id) {
  return ToResource(images::GetIcon(id));
}

std::shared_ptr<flexlabel::FlexLabel> pageLabel(std::string text, float size) {
  using namespace flexlabel;
  return NewFlexLabel(std::move(text),
                      {WithFontSize(size), WithAligment(toolkit::TextAlign::Center),
                       WithFillMode(FillMode::FillSpace)});
}

// The theme's faces are the program's Roboto ones ("roboto-Regular.ttf", ...).
bool themeFontIsRoboto() {
  const toolkit::ResourcePtr font = toolkit::CurrentTheme().Font({});
  if (!font) {
    return false;
  }
  std::string name = font->Name().substr(0, 6);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == "roboto";
}

// The text without its first `count` characters (UTF-8 sequences counted as one).
std::string withoutFirstChars(std::string_view text, int count) {
  std::size_t at = 0;
  for (int i = 0; i < count && at < text.size(); ++i) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
      ++at;
    }
  }
  return std::string(text.substr(at));
}

void setVisible(toolkit::CanvasObject& object, bool visible) {
  if (object.Visible() == visible) {
    return;
  }
  if (visible) {
    object.Show();
  } else {
    object.Hide();
  }
}

}  // namespace

void rangeBarLayout::Layout(const std::vector<toolkit::Object>& objects, toolkit::Size size) {
  if (objects.empty()) {
    return;
  }
  const float height = MinSize(objects).Height;
  const float width = size.Width / static_cast<float>(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    objects[i]->Move({static_cast<float>(i) * width, 0});
    objects[i]->Resize({width, height});
  }
}

toolkit::Size rangeBarLayout::MinSize(const std::vector<toolkit::Object>& objects) {
  toolkit::Size min;
  for (const toolkit::Object& o : objects) {
    const toolkit::Size m = o->MinSize();
    min.Width += m.Width;
    min.Height = std::max(min.Height, m.Height);
  }
  min.Height += 5;
  return min;
}

toolkit::ContainerPtr newRangeBarBlock(const std::string& text, toolkit::Color colour,
                                       float fontSize) {
  using namespace flexlabel;
  auto label = NewFlexLabel(
      text, {WithFontSize(fontSize), WithFontColour(kWhite),
             WithAligment(toolkit::TextAlign::Center), WithFillMode(FillMode::FillSpace)});
  return toolkit::NewStack({toolkit::NewRectangle(colour), label});
}

SensorAQIScreen::SensorAQIScreen(const ScreenDeps& deps) {
  aqiIndexInfo calOSHA = CalOSHAIndexInfo();
  calOSHA.calcAQIValue = [this](const aqiIndexInfo& entry) {
    return calcAqiValueState(kAqiChannel, entry);
  };
  aqiIndexInfoList_.emplace(std::string(kCalOSHAIndex), std::move(calOSHA));
  rangeBarTextSize_ = themeFontIsRoboto() ? 13 : 12;
  build(deps, FrameFor(tpdisplay::ScreenMode::SensorAQI), [this] { return buildContent(); });
}

toolkit::ContainerPtr SensorAQIScreen::buildContent() {
  w_.title = pageLabel("AQI", 27);
  w_.status = pageLabel("", 18);
  w_.value = pageLabel(std::string(kNoValue), 72);
  w_.source = pageLabel("", 16);
  w_.index = pageLabel("", 16);
  w_.healthIcon = toolkit::NewIcon(iconResource(healthIconID_));
  w_.healthIcon->Hide();
  w_.agingIcon = toolkit::NewIcon(iconResource(agingIconID_));
  w_.agingIcon->Hide();
  w_.rangeBars = toolkit::NewContainer(std::make_shared<rangeBarLayout>(), {});

  auto titleRow = toolkit::NewGridWithColumns(1, {w_.title, w_.status});
  auto icons = layouts::NewLeftAndRightContainer(
      {}, {layouts::NewSizedItem(nullptr, 5, 0), w_.agingIcon, w_.healthIcon});
  auto valueRow = toolkit::NewGridWithColumns(3, {toolkit::NewSpacer(), w_.value, icons});
  auto sourceRow = toolkit::NewGridWithColumns(1, {w_.source, w_.index, toolkit::NewSpacer()});
  return toolkit::NewBorder(layouts::NewSizedItem(nullptr, 0, 10), w_.rangeBars, nullptr, nullptr,
                            {toolkit::NewGridWithColumns(1, {titleRow, valueRow, sourceRow})});
}

void SensorAQIScreen::Update() {
  frame().BackgroundUpdateQuery();
  const helpers::Duration interval =
      config() != nullptr ? config()->DisplaySettings().SensorValueUpdateInterval : 1s;
  const auto elapsed = clock().Now() - lastUpdated;
  // A wall clock set back would otherwise hold the page until it caught up.
  if (elapsed > interval || elapsed < 0s) {
    updateNow();
  }
  blink();
}

void SensorAQIScreen::updateNow() {
  lastUpdated = clock().Now();
  indexName_ = config() != nullptr ? config()->UserConfigStr("dAQIIndex") : std::string();
  w_.index->SetText(ShownText(indexName_));
  for (const auto& label : {w_.title, w_.status, w_.value, w_.source, w_.index}) {
    label->SetFontColour(kBlack);
  }
  const auto it = aqiIndexInfoList_.find(indexName_);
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
  w_.value->SetText(r.prefix + localise(FixedText(r.value, entry.decPlaces)));
  w_.status->SetText(r.description);
  setBackground(r.bkgColour);
  const toolkit::Color textColour = r.txtColour.value_or(kBlack);
  for (const auto& label : {w_.title, w_.status, w_.value, w_.source, w_.index}) {
    label->SetFontColour(textColour);
  }
  chooseStatusIcons(textColour);
  confirmCategory(r.bkgColour);
}

void SensorAQIScreen::showError(const aqiValueState& r) {
  const bool waiting = WaitingForFirstReading(r.err);
  w_.value->SetText(std::string(waiting ? kWaitingValue : kNoValue));
  w_.status->SetText(waiting ? std::string(kWaitingStatus) : r.errText);
  aqiSensorHealthIconHidden_ = true;
  aqiSensorAgingIconHidden_ = true;
  w_.healthIcon->Hide();
  w_.agingIcon->Hide();
  setBackground(ThemeColour(kErrorBackground));
}

void SensorAQIScreen::setBackground(const toolkit::Color& colour) {
  const auto& rect = frame().bkgRect();
  if (rect && rect->FillColor != colour) {
    rect->FillColor = colour;
    rect->Refresh();
  }
}

void SensorAQIScreen::confirmCategory(const toolkit::Color& bkg) {
  if (config() == nullptr) {
    return;
  }
  const tpconfig::AQIConfig settings = config()->AQISettings();
  if (!(settings.ChangeBeepVolScale > 0)) {
    return;
  }
  if (prevStateColour_ && *prevStateColour_ == bkg) {
    stateChangeCount_ = 0;
    return;
  }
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

void SensorAQIScreen::setIcon(toolkit::Icon& icon, IconID& shown, IconID id) {
  if (shown != id) {
    shown = id;
    icon.SetResource(iconResource(id));
  }
}

void SensorAQIScreen::chooseStatusIcons(const toolkit::Color& textColour) {
  const bool white = textColour == kWhite;
  bool healthHidden = false;
  bool agingHidden = true;
  if (aqiSensorData_) {
    switch (aqiSensorData_->StateFlag) {
      case SensorDisplayStateFlag::WarmingUp:
        setIcon(*w_.healthIcon, healthIconID_,
                white ? IconID::SensWarmupAQIWhite : IconID::SensWarmupAQI);
        break;
      case SensorDisplayStateFlag::Calibrating:
        setIcon(*w_.healthIcon, healthIconID_,
                white ? IconID::SensCalibrateAQIWhite : IconID::SensCalibrateAQI);
        break;
      default:
        healthHidden = true;
        break;
    }
    if (aqiSensorData_->AgingFlag) {
      agingHidden = false;
      setIcon(*w_.agingIcon, agingIconID_,
              white ? IconID::SensAgingAQIWhite : IconID::SensAgingAQI);
    }
  } else {
    healthHidden = true;
  }
  if (healthHidden != aqiSensorHealthIconHidden_ || agingHidden != aqiSensorAgingIconHidden_) {
    nextSensorIconTime_ = {};
    prevSensorIconState_ = false;
  }
  aqiSensorHealthIconHidden_ = healthHidden;
  aqiSensorAgingIconHidden_ = agingHidden;
}

void SensorAQIScreen::blink() {
  if (aqiSensorHealthIconHidden_) {
    setVisible(*w_.healthIcon, false);
  } else if (const platform::SteadyTime now = clock().Steady(); now > nextSensorIconTime_) {
    nextSensorIconTime_ = now + kBlinkHalfPeriod;
    setVisible(*w_.healthIcon, !prevSensorIconState_);
    prevSensorIconState_ = !prevSensorIconState_;
  }
  // The two icons share one place: ageing shows only while there is no health icon.
  setVisible(*w_.agingIcon, !aqiSensorAgingIconHidden_ && aqiSensorHealthIconHidden_);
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
  w_.source->SetText(ShownText(n));

  aqiSensorData_.reset();
  const tpdisplay::SensorDisplayData& data = currentSensorData;
  if (data.Err) {
    aqiValueState r;
    r.err = data.Err;
    r.errText = ShownText(data.Err.Message());
    return r;
  }
  if (n.empty()) {
    return failed(std::string(rawName) + " not in spec file");
  }
  const auto ch = std::find_if(data.DispData.begin(), data.DispData.end(),
                               [&n](const auto& c) { return c.DisplayName == n; });
  if (ch == data.DispData.end()) {
    return failed(ShownText(n) + " not detected");
  }
  aqiSensorData_ = *ch;
  if (ch->Error) {
    if (WaitingForFirstReading(ch->Error)) {
      aqiValueState r;
      r.err = ch->Error;
      return r;
    }
    return failed(ShownText(n) + " error:\n" + ShownText(ch->Error.Message()));
  }

  if (ch->DisplayName != currentFitIndxName_ || !currentFit_) {
    newFit(ch->DisplayName, rawName, entry);
  }
  const double c = ch->Value;
  if (std::isnan(c)) {
    // Not a concentration: no category can be told, and no beep should confirm one.
    return failed(ShownText(n) + " error:\nthe reading is not a number");
  }
  aqiValueState r;
  r.prefix = std::string(AqiRangeMark(*currentFit_, c));
  r.value = currentFit_->Evaluate(c);
  const auto category = AqiCategoryOf(entry.rangeBars, r.value);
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
  w_.rangeBars->RemoveAll();
  for (const rangeBar& bar : entry.rangeBars) {
    w_.rangeBars->Add(newRangeBarBlock("<" + localise(std::to_string(bar.maxValue)),
                                       ThemeColour(bar.bkgColour), rangeBarTextSize_));
  }
  w_.rangeBars->Refresh();
}

void SensorAQIScreen::writeCurveFile(const tpconfig::AQIConfig& settings, std::string_view rawName,
                                     const aqiIndexInfo& entry) {
  constexpr std::string_view kCreateFailed = "Failed to create AQI points file:";
  const int points = settings.DumpAQICurvePoints;
  if (points > kMaxAqiCurvePoints) {
    logger().Error(kCreateFailed,
                   helpers::Error::New("more than " + std::to_string(kMaxAqiCurvePoints) +
                                       " points asked for: " + std::to_string(points)));
    return;
  }
  const auto name = AqiCurveFileName(indexName_, settings.FitMode);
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
  if (const helpers::Error err = WriteAqiCurveFile(std::move(*file), *name, text)) {
    logger().Error("Failed to write AQI points file:", err);
    return;
  }
  logger().Info("AQI points file created: " + helpers::Quote(*name), points, "points");
}

tpdisplay::ScreenMode SensorAQIScreen::UpdateSensorData(bool current,
                                                        const tpdisplay::SensorDisplayData& data) {
  currentSensorData = data;
  return current && data.Err ? tpdisplay::ScreenMode::SensorSummary
                             : tpdisplay::ScreenMode::Current;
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
    details.Details["AQI"] = " AQI" + rest;
  }
  screenparse::Screen s;
  s.Details = std::move(details);
  return ScreenObjectLine(s);
}

}  // namespace screens
