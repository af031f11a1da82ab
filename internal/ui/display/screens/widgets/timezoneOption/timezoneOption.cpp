/*
 * Builds a time-zone row. It has three labels, with the zone and the offset in grey, stacked over
 * a transparent rectangle. SetBold turns all three bold or plain together, and the renderer draws
 * the container.
 */
#include "internal/ui/display/screens/widgets/timezoneOption/timezoneOption.hpp"

#include <utility>

#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace timezoneOption {

TimezoneOption::TimezoneOption(std::string name, std::string zone, std::string offset)
    : Name(flexlabel::NewFlexLabel(std::move(name))),
      Timezone(flexlabel::NewFlexLabel(std::move(zone), {flexlabel::WithFontColour(kGrey)})),
      Offset(flexlabel::NewFlexLabel(std::move(offset), {flexlabel::WithFontColour(kGrey)})),
      background(toolkit::NewRectangle(toolkit::Transparent())) {
  // The background comes first in the stack, so it lies under the text column and takes the row's
  // full size.
  container = toolkit::NewStack(
      {background,
       toolkit::NewVBox({Name, layouts::NewLeftAndRightContainer({Timezone, Offset}, {})})});
}

void TimezoneOption::SetBold(bool bold) {
  for (const auto& label : {Name, Timezone, Offset}) {
    // Each label gets a style with only Bold set; the other style fields take their defaults.
    label->SetStyle({.Bold = bold});
  }
}

std::unique_ptr<toolkit::WidgetRenderer> TimezoneOption::CreateRenderer() {
  return toolkit::NewSimpleRenderer(container);
}

std::shared_ptr<TimezoneOption> New(std::string name, std::string zone, std::string offset) {
  return std::make_shared<TimezoneOption>(std::move(name), std::move(zone), std::move(offset));
}

}  // namespace timezoneOption
