/*
 * Checks the Wi-Fi indicator's picture for each state and on both sides of every strength
 * boundary, through ImageName and through an indicator built with options. It also checks that the
 * renderer shows, hides and sizes its one picture as the indicator's fields change and Refresh is
 * called.
 */
#include "internal/ui/display/screens/widgets/wifi/wifi.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/ui/toolkit/theme.hpp"

namespace wifi {
namespace {

// The cases straddle each boundary: exactly -50 gives wifi-2 because wifi-3 needs strictly above
// -50. NaN fails every comparison and so falls to wifi-0. State 5 is outside the enum and gets no
// picture.
TEST(WiFi, PictureByStateAndStrength) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    IndicatorState state;
    float rssi;
    std::optional<std::string_view> image;
  };
  for (const Case& c : std::vector<Case>{
           {IndicatorState::Connected, -30, "wifi-3.svg"},
           {IndicatorState::Connected, -49.9f, "wifi-3.svg"},
           {IndicatorState::Connected, -50, "wifi-2.svg"},  // strictly above
           {IndicatorState::Connected, -64.9f, "wifi-2.svg"},
           {IndicatorState::Connected, -65, "wifi-1.svg"},
           {IndicatorState::Connected, -69.9f, "wifi-1.svg"},
           {IndicatorState::Connected, -70, "wifi-0.svg"},
           {IndicatorState::Connected, -95, "wifi-0.svg"},
           {IndicatorState::Connected, nan, "wifi-0.svg"},
           {IndicatorState::NoInternet, -30, "wifi-connected-no-internet.svg"},
           {IndicatorState::NoInternet, -90, "wifi-connected-no-internet.svg"},
           {IndicatorState::Disconnected, -30, std::nullopt},
           {static_cast<IndicatorState>(5), -30, std::nullopt},
       }) {
    EXPECT_EQ(ImageName(c.state, c.rssi), c.image) << String(c.state) << " " << c.rssi;
    // The same case goes through NewWiFiIndicator and GetResource, so the options path must agree
    // with ImageName.
    const auto indicator = NewWiFiIndicator({WithState(c.state), WithRSSI(c.rssi)});
    const auto resource = indicator->GetResource();
    if (c.image) {
      ASSERT_TRUE(resource);
      EXPECT_EQ(resource->Name(), *c.image);
      // A non-zero natural size shows the named picture actually loads as an image, not only that
      // its name matches.
      EXPECT_TRUE(toolkit::NewImageFromResource(resource)->NaturalSize()) << *c.image;
    } else {
      EXPECT_FALSE(resource);
    }
  }
}

TEST(WiFi, RendererHidesThePictureWithoutConnection) {
  auto indicator = NewWiFiIndicator();
  EXPECT_EQ(indicator->State, IndicatorState::Disconnected);
  EXPECT_EQ(indicator->rssi, 0);
  // The static_cast relies on the indicator's renderer being a wifiIndicatorRender.
  auto& r = static_cast<wifiIndicatorRender&>(indicator->Renderer());
  EXPECT_FALSE(r.Picture()->Visible());

  indicator->State = IndicatorState::Connected;
  indicator->rssi = -60;
  // Refresh has the renderer read the new fields. -60 is above -65 but not above -50, hence
  // wifi-2.
  indicator->Refresh();
  EXPECT_TRUE(r.Picture()->Visible());
  EXPECT_EQ(r.Picture()->GetResource()->Name(), "wifi-2.svg");

  indicator->State = IndicatorState::Disconnected;
  indicator->Refresh();
  EXPECT_FALSE(r.Picture()->Visible());

  // The minimum is the inline icon size on both sides, while a resize hands the whole 30 by 30
  // area to the picture.
  const float s = toolkit::InlineIconSize();
  EXPECT_EQ(indicator->MinSize(), (toolkit::Size{s, s}));
  indicator->Resize({30, 30});
  EXPECT_EQ(r.Picture()->GetSize(), (toolkit::Size{30, 30}));
}

}  // namespace
}  // namespace wifi
