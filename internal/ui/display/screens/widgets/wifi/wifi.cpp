/*
 * Chooses and draws the Wi-Fi indicator. Four bar pictures and one no-internet picture are
 * generated once as SVG text and kept by file name. ImageName maps a state and a signal strength
 * to one of those names, and Image looks the name up. The renderer sets the result on its single
 * image at each refresh.
 */
#include "internal/ui/display/screens/widgets/wifi/wifi.hpp"

#include <fmt/format.h>

#include <map>

#include "internal/ui/toolkit/theme.hpp"

namespace wifi {

namespace {

constexpr std::string_view kNoInternet = "wifi-connected-no-internet.svg";
constexpr std::string_view kBars[] = {"wifi-0.svg", "wifi-1.svg", "wifi-2.svg", "wifi-3.svg"};

// The drawings: a dot and three arcs on a 24 × 24 view box; the arcs up to the strength
// are dark, the others light. Without internet all arcs are grey with a red cross.
std::string barsSvg(int bars, bool noInternet) {
  // Level 0 is the dot and levels 1 to 3 are the arcs. With bars = 1, the dot and the inner arc
  // are dark and the outer two are light.
  const auto colour = [&](int level) {
    if (noInternet) return "#9E9E9E";
    return level <= bars ? "#303030" : "#CFCFCF";
  };
  std::string body = fmt::format(R"(<circle cx="12" cy="19" r="2" fill="{}"/>)", colour(0));
  const int radii[] = {5, 9, 13};
  for (int i = 0; i < 3; ++i) {
    const int r = radii[i];
    // An arc of 90 degrees above the dot.
    const double d = r * 0.7071;
    body += fmt::format(
        R"(<path d="M{:.2f} {:.2f} A{} {} 0 0 1 {:.2f} {:.2f}" fill="none" stroke="{}" )"
        R"(stroke-width="2.5" stroke-linecap="round"/>)",
        12 - d, 19 - d, r, r, 12 + d, 19 - d, colour(i + 1));
  }
  if (noInternet) {
    body += R"(<path d="M16 2 L22 8 M22 2 L16 8" stroke="#E53935" stroke-width="2.5"/>)";
  }
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)" + body + "</svg>";
}

const std::map<std::string, toolkit::ResourcePtr, std::less<>>& images() {
  // The table is built on the first call only. std::less<> lets find take a string_view without
  // making a std::string.
  static const auto table = [] {
    std::map<std::string, toolkit::ResourcePtr, std::less<>> m;
    for (int i = 0; i < 4; ++i) {
      m.emplace(kBars[i], toolkit::NewStaticResource(std::string(kBars[i]), barsSvg(i, false)));
    }
    m.emplace(kNoInternet, toolkit::NewStaticResource(std::string(kNoInternet), barsSvg(3, true)));
    return m;
  }();
  return table;
}

}  // namespace

std::string String(IndicatorState s) {
  switch (s) {
    case IndicatorState::Disconnected:
      return "Disconnected";
    case IndicatorState::NoInternet:
      return "NoInternet";
    case IndicatorState::Connected:
      return "Connected";
  }
  // Reached only for a value outside the three named states: 7 gives "IndicatorState(7)".
  return "IndicatorState(" + std::to_string(static_cast<int>(s)) + ")";
}

std::optional<std::string_view> ImageName(IndicatorState state, float rssi) {
  switch (state) {
    case IndicatorState::NoInternet:
      return kNoInternet;
    case IndicatorState::Connected:
      // The first threshold the value exceeds picks the picture. −60 gives wifi-2, exactly −50
      // also gives wifi-2, and −70 gives wifi-0.
      if (rssi > -50) return kBars[3];
      if (rssi > -65) return kBars[2];
      if (rssi > -70) return kBars[1];
      return kBars[0];  // also NaN, for which every comparison is false
    default:
      // Disconnected, like any other value, has no picture.
      return std::nullopt;
  }
}

toolkit::ResourcePtr Image(std::string_view name) {
  const auto& m = images();
  const auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

toolkit::ResourcePtr Indicator::GetResource() const {
  const auto name = ImageName(State, rssi);
  return name ? Image(*name) : nullptr;
}

std::unique_ptr<toolkit::WidgetRenderer> Indicator::CreateRenderer() {
  return std::make_unique<wifiIndicatorRender>(*this);
}

Option WithState(IndicatorState s) {
  return [=](Indicator& i) { i.State = s; };
}

Option WithRSSI(float rssi) {
  return [=](Indicator& i) { i.rssi = rssi; };
}

std::shared_ptr<Indicator> NewWiFiIndicator(const std::vector<Option>& options) {
  auto indicator = std::make_shared<Indicator>();
  // Options run in order, so a later WithState or WithRSSI overrides an earlier one.
  for (const Option& option : options) {
    option(*indicator);
  }
  return indicator;
}

wifiIndicatorRender::wifiIndicatorRender(Indicator& indicator)
    : indicator_(indicator), image_(toolkit::NewImageFromResource(nullptr)) {
  image_->Fill = toolkit::ImageFill::Contain;
  objects_ = {image_};
}

toolkit::Size wifiIndicatorRender::MinSize() {
  const float s = toolkit::InlineIconSize();
  return {s, s};
}

void wifiIndicatorRender::Layout(toolkit::Size size) {
  image_->Move({0, 0});
  image_->Resize(size);
}

void wifiIndicatorRender::Refresh() {
  image_->SetResource(indicator_.GetResource());
  // A disconnected indicator gets a null resource, and its image is hidden as well.
  if (indicator_.State == IndicatorState::Disconnected) {
    image_->Hide();
  } else {
    image_->Show();
  }
  image_->Refresh();
}

}  // namespace wifi
