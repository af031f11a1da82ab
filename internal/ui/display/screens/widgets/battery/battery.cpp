/*
 * Supplies the pictures of the battery indicator and the renderer that shows them. The level and
 * overlay drawings are generated as SVG text and stored once in a static table keyed by name.
 * Callers turn a percentage or a charge state into a name (LevelImageName, OverlayImageName) and
 * the name into a resource (Image). On every Refresh the renderer reads the Indicator's fields,
 * sets the level picture, and shows or hides the overlay, with both images covering the whole
 * widget.
 */
#include "internal/ui/display/screens/widgets/battery/battery.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

#include "internal/ui/toolkit/theme.hpp"

namespace battery {

namespace {

// Entry i is the picture for LevelIndex i, and the order must stay matched to levelSvg, which
// treats index 0 as critical and fills in proportion to the index.
constexpr std::array<std::string_view, 11> kLevels = {
    "batteryCrit.svg", "battery10.svg", "battery20.svg", "battery30.svg",
    "battery40.svg",   "battery50.svg", "battery60.svg", "battery70.svg",
    "battery80.svg",   "battery90.svg", "battery100.svg"};

// The order follows the ChargeState values 0 to 2, because OverlayImageName indexes this array by
// the enum's integer value.
constexpr std::array<std::string_view, 3> kOverlays = {
    "batteryCharging.svg", "batteryChargingFast.svg", "batteryChargingSuper.svg"};

// The drawings: a battery body 35 × 20 with its terminal on the right, filled in tenths;
// the critical one empty with a red outline and mark. The overlays are lightning bolts
// (one, with a chevron, or two) on the same view box.
std::string levelSvg(int index) {
  const bool crit = index == 0;
  const char* outline = crit ? "#E53935" : "#303030";
  // The fill colour steps with the index: 0 and 1 share the critical colour, 2 has its own, and 3
  // and up share a third.
  const char* fill = index <= 1 ? "#E53935" : index <= 2 ? "#FB8C00" : "#43A047";
  std::string body =
      fmt::format(R"(<rect x="1" y="2" width="30" height="16" rx="2" fill="#FFFFFF" stroke="{0}" )"
                  R"(stroke-width="2"/><rect x="31" y="7" width="3" height="6" fill="{0}"/>)",
                  outline);
  if (crit) {
    body += R"(<rect x="15" y="5" width="2" height="6" fill="#E53935"/>)"
            R"(<rect x="15" y="13" width="2" height="2" fill="#E53935"/>)";
  } else {
    // The fill grows by 2.6 units per tenth from x = 3: index 5 gives width 13, and index 10 gives
    // 26, ending at x = 29 inside the 30-wide body.
    body +=
        fmt::format(R"(<rect x="3" y="4" width="{}" height="12" fill="{}"/>)", 2.6 * index, fill);
  }
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 35 20">)" + body + "</svg>";
}

std::string overlaySvg(int kind) {
  const std::string bolt = R"(<path d="M18 2 L10 11 H15 L13 18 L22 8 H17 Z" )"
                           R"(fill="#FFD600" stroke="#303030" stroke-width="1"/>)";
  std::string extra;
  // Kind 0 is the bolt alone; kind 1 adds a chevron and kind 2 a second bolt, each placed before
  // the main bolt in the markup.
  if (kind == 1) {
    extra = R"(<path d="M3 6 L7 10 L3 14" fill="none" stroke="#303030" stroke-width="2"/>)";
  } else if (kind == 2) {
    extra = R"(<path d="M9 2 L3 10 H7 L5 17 L12 8 H8 Z" fill="#FFD600" stroke="#303030" )"
            R"(stroke-width="1"/>)";
  }
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 35 20">)" + extra + bolt +
         "</svg>";
}

const std::map<std::string, toolkit::ResourcePtr, std::less<>>& images() {
  // The table is a function-local static, so it is built on the first call only and each drawing
  // is generated once; std::less<> lets lookups use a string_view without building a std::string.
  static const auto table = [] {
    std::map<std::string, toolkit::ResourcePtr, std::less<>> m;
    for (std::size_t i = 0; i < kLevels.size(); ++i) {
      m.emplace(kLevels[i],
                toolkit::NewStaticResource(std::string(kLevels[i]), levelSvg(static_cast<int>(i))));
    }
    for (std::size_t i = 0; i < kOverlays.size(); ++i) {
      m.emplace(kOverlays[i], toolkit::NewStaticResource(std::string(kOverlays[i]),
                                                         overlaySvg(static_cast<int>(i))));
    }
    return m;
  }();
  return table;
}

}  // namespace

std::string String(ChargeState s) {
  switch (s) {
    case ChargeState::Charging:
      return "Charging";
    case ChargeState::FastCharging:
      return "FastCharging";
    case ChargeState::SuperCharging:
      return "SuperCharging";
    case ChargeState::NotCharging:
      return "NotCharging";
  }
  // A value outside the four named ones falls through the switch and is shown by number, for
  // example "ChargeState(9)".
  return "ChargeState(" + std::to_string(static_cast<int>(s)) + ")";
}

int LevelIndex(int percentage) {
  // Rounds up to the next tenth: 1 to 10 give 1, 11 gives 2 and 42 gives 5; 0 and any negative
  // value give 0, and anything above 100 is capped at 10.
  const int index = (std::max(percentage, 0) + 9) / 10;
  return std::min(index, 10);
}

std::string_view LevelImageName(int percentage) {
  return kLevels[static_cast<std::size_t>(LevelIndex(percentage))];
}

std::optional<std::string_view> OverlayImageName(ChargeState s) {
  const int i = static_cast<int>(s);
  // NotCharging (3) and any out-of-range cast value fall outside the three overlays and give no
  // name.
  if (i < 0 || i >= static_cast<int>(kOverlays.size())) {
    return std::nullopt;
  }
  return kOverlays[static_cast<std::size_t>(i)];
}

toolkit::ResourcePtr Image(std::string_view name) {
  const auto& m = images();
  const auto it = m.find(name);
  // An unknown name yields a null resource rather than an error.
  return it == m.end() ? nullptr : it->second;
}

toolkit::Size IndicatorMinSize(float inlineIconSize, float padding) {
  // With an icon size of 20 and padding of 2, the width is 35 − 4 = 31 and the height 20 − 4 = 16.
  return {1.75f * inlineIconSize - 2 * padding, inlineIconSize - 2 * padding};
}

std::unique_ptr<toolkit::WidgetRenderer> Indicator::CreateRenderer() {
  return std::make_unique<batteryIndicatorRender>(*this);
}

batteryIndicatorRender::batteryIndicatorRender(Indicator& indicator)
    : indicator_(indicator),
      level_(toolkit::NewImageFromResource(nullptr)),
      overlay_(toolkit::NewImageFromResource(nullptr)) {
  // Contain keeps each drawing's proportions within whatever size Layout gives.
  level_->Fill = toolkit::ImageFill::Contain;
  overlay_->Fill = toolkit::ImageFill::Contain;
  // The level picture comes first, so the overlay follows it in the object list.
  objects_ = {level_, overlay_};
  Refresh();  // both pictures chosen at once
}

toolkit::Size batteryIndicatorRender::MinSize() {
  return IndicatorMinSize(toolkit::InlineIconSize(), toolkit::Padding());
}

void batteryIndicatorRender::Layout(toolkit::Size size) {
  // Both images start at the origin and take the full size, so the overlay lies exactly over the
  // level picture.
  for (const auto& image : {level_, overlay_}) {
    image->Move({0, 0});
    image->Resize(size);
  }
}

void batteryIndicatorRender::Refresh() {
  level_->SetResource(Image(LevelImageName(indicator_.percentage)));
  // When there is no overlay, only its visibility changes; its previous resource stays set but
  // hidden.
  if (const auto overlay = OverlayImageName(indicator_.chargeState)) {
    overlay_->SetResource(Image(*overlay));
    overlay_->Show();
  } else {
    overlay_->Hide();
  }
  level_->Refresh();
  overlay_->Refresh();
}

}  // namespace battery
