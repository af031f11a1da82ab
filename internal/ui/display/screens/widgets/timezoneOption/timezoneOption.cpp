#include "internal/ui/display/screens/widgets/timezoneOption/timezoneOption.hpp"

#include <utility>

#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace timezoneOption {

namespace {

// The row's renderer: its container, filling the row.
class optionRenderer final : public toolkit::WidgetRenderer {
 public:
  explicit optionRenderer(TimezoneOption& option) : option_(option), objects_{option.container} {}

  void Layout(toolkit::Size size) override {
    option_.container->Move({0, 0});
    option_.container->Resize(size);
  }
  toolkit::Size MinSize() override { return option_.container->MinSize(); }
  void Refresh() override { option_.container->Refresh(); }
  const std::vector<toolkit::Object>& Objects() override { return objects_; }

 private:
  TimezoneOption& option_;
  std::vector<toolkit::Object> objects_;
};

}  // namespace

TimezoneOption::TimezoneOption(std::string name, std::string zone, std::string offset)
    : Name(flexlabel::NewFlexLabel(std::move(name))),
      Timezone(flexlabel::NewFlexLabel(std::move(zone), {flexlabel::WithFontColour(kGrey)})),
      Offset(flexlabel::NewFlexLabel(std::move(offset), {flexlabel::WithFontColour(kGrey)})),
      background(toolkit::NewRectangle(toolkit::Transparent())) {
  container = toolkit::NewStack(
      {background,
       toolkit::NewVBox({Name, layouts::NewLeftAndRightContainer({Timezone, Offset}, {})})});
}

void TimezoneOption::SetBold(bool bold) {
  for (const auto& label : {Name, Timezone, Offset}) {
    label->SetStyle({.Bold = bold});
  }
}

std::unique_ptr<toolkit::WidgetRenderer> TimezoneOption::CreateRenderer() {
  return std::make_unique<optionRenderer>(*this);
}

std::shared_ptr<TimezoneOption> New(std::string name, std::string zone, std::string offset) {
  return std::make_shared<TimezoneOption>(std::move(name), std::move(zone), std::move(offset));
}

}  // namespace timezoneOption
