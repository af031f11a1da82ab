/*
 * Checks the battery indicator: the mapping from percentage to picture at its boundaries, that
 * every generated drawing loads as an image, that the renderer follows the Indicator's fields on
 * each Refresh, and that the indicator's size comes from the theme with both pictures filling the
 * widget.
 */
#include "internal/ui/display/screens/widgets/battery/battery.hpp"

#include <gtest/gtest.h>

#include "internal/ui/toolkit/theme.hpp"

namespace battery {
namespace {

TEST(Battery, LevelPictureByPercentage) {
  struct Case {
    int percentage;
    std::string_view image;
  };
  // The cases sit on the rounding boundaries: 10 and 11 fall on either side of a step, as do 90
  // and 91, and values beyond 0 to 100 are clamped.
  for (const Case& c : std::vector<Case>{{0, "batteryCrit.svg"},
                                         {1, "battery10.svg"},
                                         {10, "battery10.svg"},
                                         {11, "battery20.svg"},
                                         {55, "battery60.svg"},
                                         {90, "battery90.svg"},
                                         {91, "battery100.svg"},
                                         {100, "battery100.svg"},
                                         {250, "battery100.svg"},
                                         {-10, "batteryCrit.svg"},
                                         {-50, "batteryCrit.svg"}}) {
    EXPECT_EQ(LevelImageName(c.percentage), c.image) << c.percentage;
  }
}

TEST(Battery, EveryPictureIsAReadableDrawing) {
  for (int p = 0; p <= 100; p += 10) {
    const auto r = Image(LevelImageName(p));
    ASSERT_TRUE(r) << p;
    EXPECT_EQ(r->Name(), LevelImageName(p));
    // NaturalSize must be truthy, which shows the generated SVG text loads as an image.
    EXPECT_TRUE(toolkit::NewImageFromResource(r)->NaturalSize()) << r->Name();
  }
  for (int s = 0; s < 3; ++s) {
    const auto name = OverlayImageName(static_cast<ChargeState>(s));
    ASSERT_TRUE(name);
    EXPECT_TRUE(toolkit::NewImageFromResource(Image(*name))->NaturalSize()) << *name;
  }
  // A name outside the table gives a null resource.
  EXPECT_FALSE(Image("battery55.svg"));
}

TEST(Battery, RendererFollowsTheFieldsAtEachRefresh) {
  Indicator indicator;
  indicator.percentage = 0;
  indicator.chargeState = ChargeState::NotCharging;
  // Fetching the renderer builds it, and the refresh in its constructor has already picked the
  // critical picture and hidden the overlay.
  auto& r = static_cast<batteryIndicatorRender&>(indicator.Renderer());
  EXPECT_EQ(r.Level()->GetResource()->Name(), "batteryCrit.svg");
  EXPECT_FALSE(r.Overlay()->Visible());

  const std::vector<std::pair<ChargeState, std::string_view>> overlays{
      {ChargeState::Charging, "batteryCharging.svg"},
      {ChargeState::FastCharging, "batteryChargingFast.svg"},
      {ChargeState::SuperCharging, "batteryChargingSuper.svg"}};
  for (const auto& [state, image] : overlays) {
    indicator.percentage = 42;
    indicator.chargeState = state;
    indicator.Refresh();
    // 42 rounds up to the fifth tenth, so the level stays battery50 for every charge state.
    EXPECT_EQ(r.Level()->GetResource()->Name(), "battery50.svg");
    EXPECT_TRUE(r.Overlay()->Visible());
    EXPECT_EQ(r.Overlay()->GetResource()->Name(), image);
  }
  // -1 and 9 are not enumerators, but the cast still reaches OverlayImageName, which rejects them
  // by range.
  for (const int state : {3, 9, -1}) {  // not charging, or out of range: no overlay
    indicator.chargeState = static_cast<ChargeState>(state);
    indicator.Refresh();
    EXPECT_FALSE(r.Overlay()->Visible()) << state;
  }
}

TEST(Battery, SizeFromTheThemeAndBothPicturesFillIt) {
  const float icon = toolkit::InlineIconSize();
  const float p = toolkit::Padding();
  Indicator indicator;
  EXPECT_EQ(indicator.MinSize(), (toolkit::Size{1.75f * icon - 2 * p, icon - 2 * p}));
  // 1.75 × 20 − 2 × 2 = 31 and 20 − 2 × 2 = 16.
  EXPECT_EQ(IndicatorMinSize(20, 2), (toolkit::Size{31, 16}));
  indicator.Resize({40, 16});
  auto& r = static_cast<batteryIndicatorRender&>(indicator.Renderer());
  // Resizing the widget lays out the renderer, which gives both images the full 40 × 16, wider
  // than the minimum size.
  EXPECT_EQ(r.Level()->GetSize(), (toolkit::Size{40, 16}));
  EXPECT_EQ(r.Overlay()->GetSize(), (toolkit::Size{40, 16}));
  EXPECT_EQ(r.Level()->Fill, toolkit::ImageFill::Contain);
}

}  // namespace
}  // namespace battery
