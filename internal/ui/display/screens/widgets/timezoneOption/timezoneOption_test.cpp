// The time-zone list row.
#include "internal/ui/display/screens/widgets/timezoneOption/timezoneOption.hpp"

#include <gtest/gtest.h>

#include "internal/ui/toolkit/theme.hpp"

namespace timezoneOption {
namespace {

TEST(TimezoneOption, NameAboveGreyZoneAndOffset) {
  auto row = New("Asia/Kolkata", "IST", "+05:30");
  EXPECT_EQ(row->Name->Text(), "Asia/Kolkata");
  EXPECT_EQ(row->Timezone->Text(), "IST");
  EXPECT_EQ(row->Offset->Text(), "+05:30");
  EXPECT_EQ(row->Name->colour, toolkit::ThemeColor(toolkit::ColorNameForeground));
  EXPECT_EQ(row->Timezone->colour, QColor(127, 127, 127));
  EXPECT_EQ(row->Offset->colour, QColor(127, 127, 127));
  EXPECT_EQ(row->background->FillColor.alpha(), 0);
  for (const auto& l : {row->Name, row->Timezone, row->Offset}) {
    EXPECT_FALSE(l->style.Bold);
  }

  row->Resize({200, row->MinSize().Height});
  toolkit::LayoutTree(row);
  const auto abs = [](const toolkit::Object& o, const toolkit::Object& parent) {
    return o->GetPosition().Add(parent->GetPosition());
  };
  const auto& column = row->container->Objects()[1];
  const auto& line = std::dynamic_pointer_cast<toolkit::Container>(column)->Objects()[1];
  // The name is above the second line; the zone comes before the offset on it.
  EXPECT_LT(row->Name->GetPosition().Y, line->GetPosition().Y);
  EXPECT_LT(abs(row->Timezone, line).X + row->Timezone->GetSize().Width,
            abs(row->Offset, line).X + 0.01f);
  // The row is as high as its two lines and the background fills it.
  EXPECT_EQ(row->background->GetSize(), row->GetSize());
}

TEST(TimezoneOption, BoldForTheSelectedRow) {
  auto row = New("", "", "");
  row->SetBold(true);
  for (const auto& l : {row->Name, row->Timezone, row->Offset}) {
    EXPECT_TRUE(l->style.Bold);
  }
  row->SetBold(false);
  for (const auto& l : {row->Name, row->Timezone, row->Offset}) {
    EXPECT_FALSE(l->style.Bold);
  }
}

}  // namespace
}  // namespace timezoneOption
