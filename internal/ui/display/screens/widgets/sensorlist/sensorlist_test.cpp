/*
 * Checks a sensor-list row: its state at creation, how SetParams changes the font and symbol sizes
 * while params stays as created, the texts and the dim colour, and where the labels and symbols
 * land once laid out.
 */
#include "internal/ui/display/screens/widgets/sensorlist/sensorlist.hpp"

#include <gtest/gtest.h>

#include "internal/ui/display/screens/hvColours/hvColours.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace sensorlist {
namespace {

using toolkit::Size;

TEST(SensorListItem, BuiltWithItsSizesEmptyTextsAndHiddenSymbols) {
  auto item = NewSensorListItem(11, 8, 22);
  EXPECT_EQ(item->params, (ItemLayoutParams{11, 8, 22}));
  EXPECT_EQ(item->name->FontSize(), 11);
  EXPECT_EQ(item->unit->FontSize(), 8);
  EXPECT_EQ(item->value->FontSize(), 22);
  for (const auto& l : {item->name, item->unit, item->value}) {
    EXPECT_EQ(l->Text(), "");
  }
  EXPECT_FALSE(item->warmingIcon->Visible());
  EXPECT_FALSE(item->agingIcon->Visible());
  // The symbols' resources carry the names that the images table lists for the two icon ids.
  EXPECT_EQ(item->warmingIcon->GetResource()->Name(),
            images::IconFiles().at(images::IconID::SensWarmup));
  EXPECT_EQ(item->agingIcon->GetResource()->Name(),
            images::IconFiles().at(images::IconID::SensAging));
}

TEST(SensorListItem, SetParamsResizesTextsAndSymbolsButKeepsTheCreationSizes) {
  auto item = NewSensorListItem(15, 15, 40);
  // The row height is measured before the font sizes shrink, so the check at the end can compare
  // against it.
  const float tall = item->MinSize().Height;
  item->SetParams(11, 8, 21);
  EXPECT_EQ(item->name->FontSize(), 11);
  EXPECT_EQ(item->unit->FontSize(), 8);
  EXPECT_EQ(item->value->FontSize(), 21);
  // The value size is 21, and 21 ÷ 3 = 7 on each side.
  EXPECT_EQ(item->warmingIcon->MinSize(), (Size{7, 7}));
  EXPECT_EQ(item->agingIcon->MinSize(), (Size{7, 7}));
  EXPECT_EQ(item->params, (ItemLayoutParams{15, 15, 40}));
  // The row follows its texts: smaller fonts give a lower row.
  EXPECT_LT(item->MinSize().Height, tall);
}

TEST(SensorListItem, TextsAndDimValue) {
  auto item = NewSensorListItem(15, 15, 40);
  item->SetName("NO2");
  item->SetUnits("ppm (Standby Mode)");
  item->SetValue("*");
  EXPECT_EQ(item->name->Text(), "NO2");
  EXPECT_EQ(item->unit->Text(), "ppm (Standby Mode)");
  EXPECT_EQ(item->value->Text(), "*");
  item->SetValueDim(true);
  EXPECT_EQ(item->value->colour, hvColours::Colour(hvColours::HalvornThemeColour{14}));
  item->SetValueDim(false);
  EXPECT_EQ(item->value->colour, QColor(Qt::black));
}

TEST(SensorListItem, NameAndUnitLeftValueAndShownSymbolsRight) {
  auto item = NewSensorListItem(15, 15, 40);
  item->SetName("PM2.5");
  item->SetUnits("µg/m³");
  item->SetValue("12.3");
  const float p = toolkit::Padding();
  const float w = 230;
  // The height comes from the minimum size, so the row is laid out at its natural height; the
  // width is fixed at 230.
  item->Resize({w, item->MinSize().Height});
  // The children are placed at the new size before any position is read.
  item->LayoutChildren();

  auto rightEdge = [](const toolkit::Object& o) { return o->GetPosition().X + o->GetSize().Width; };
  // The left column (name over unit) starts after the padding and the margin of 1.
  const auto& column = item->container->Objects().front();
  // The column begins after the theme padding plus a margin of 1.
  EXPECT_EQ(column->GetPosition().X, p + 1);
  EXPECT_LT(item->name->GetPosition().Y, item->unit->GetPosition().Y);
  // With both symbols hidden the value ends at the right margin.
  EXPECT_EQ(rightEdge(item->value), w - p - 1);

  // Shown symbols sit outermost, the warming one first, and push the value inwards.
  item->warmingIcon->Show();
  item->agingIcon->Show();
  item->Refresh();
  // The value size is still 40 from creation, so each side is about 13.33.
  const float side = 40.0f / 3;
  EXPECT_EQ(item->warmingIcon->GetSize(), (Size{side, side}));
  EXPECT_EQ(rightEdge(item->warmingIcon), w - p - 1);
  // The ageing symbol ends one padding before the warming symbol starts, and the value ends one
  // padding before the ageing symbol.
  EXPECT_EQ(rightEdge(item->agingIcon), item->warmingIcon->GetPosition().X - p);
  EXPECT_EQ(rightEdge(item->value), item->agingIcon->GetPosition().X - p);
}

}  // namespace
}  // namespace sensorlist
