// One row of the time-zone list: the zone's name above a line of its abbreviation and its
// offset from UTC, both grey. The owner sets the texts and whether the row shows bold
// (the selected zone).
//
// UI thread only; nothing here takes a lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

namespace timezoneOption {

// The grey of the second line (8-bit level 127).
inline const toolkit::Color kGrey{127, 127, 127};

class TimezoneOption final : public toolkit::BaseWidget {
 public:
  // Use New.
  TimezoneOption(std::string name, std::string zone, std::string offset);

  std::shared_ptr<flexlabel::FlexLabel> Name;      // the theme's text colour
  std::shared_ptr<flexlabel::FlexLabel> Timezone;  // grey
  std::shared_ptr<flexlabel::FlexLabel> Offset;    // grey
  std::shared_ptr<toolkit::Rectangle> background;  // fully transparent
  // The background under a vertical box of Name and a row of Timezone then Offset.
  toolkit::ContainerPtr container;

  // All three texts bold or plain.
  void SetBold(bool bold);

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;
};

// A row showing the three texts, plain.
std::shared_ptr<TimezoneOption> New(std::string name, std::string zone, std::string offset);

}  // namespace timezoneOption
