// A screen made of the widgets of this layer (top bar with indicators, title, list, grid,
// progress bar, form with an entry, info bar, bottom bar) under a theme like the program's
// own (Roboto faces, padding 2). The rendering test draws it for a person to look at; the
// benchmark renders it over and over.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/screens/hvColours/hvColours.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/widgets/battery/battery.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/display/screens/widgets/infoBar/infoBar.hpp"
#include "internal/ui/display/screens/widgets/wifi/wifi.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace infobar::sample {

// Wraps an image or font resource's name and content in a shared toolkit resource.
inline toolkit::ResourcePtr toResource(const images::Resource& r) {
  return std::make_shared<const toolkit::Resource>(r.Name, r.Content);
}

// Shorthand for a theme colour by its number.
inline toolkit::Color colour(int n) {
  return hvColours::Colour(hvColours::HalvornThemeColour{n});
}

// The built-in theme with the Roboto faces and a padding of 2.
class robotoTheme final : public toolkit::Theme {
 public:
  // Index i takes bold from bit 2 and italic from bit 1, the same order Font computes; for
  // example, i = 3 is bold italic.
  robotoTheme() {
    for (int i = 0; i < 4; ++i) {
      fonts_[static_cast<std::size_t>(i)] = toResource(images::FontResource(i & 2, i & 1));
    }
  }
  // The requested variant is ignored; every colour comes from the built-in theme's light variant.
  toolkit::Color Color(std::string_view name, toolkit::ThemeVariant) const override {
    return base_->Color(name, toolkit::ThemeVariant::Light);
  }
  toolkit::ResourcePtr Font(toolkit::TextStyle s) const override {
    // Monospace text keeps the built-in face; only proportional faces come from fonts_.
    if (s.Monospace) return base_->Font(s);
    return fonts_[static_cast<std::size_t>((s.Bold ? 2 : 0) + (s.Italic ? 1 : 0))];
  }
  toolkit::ResourcePtr Icon(std::string_view name) const override { return base_->Icon(name); }
  float Size(std::string_view name) const override {
    // Only the padding size is overridden; the sample test checks it reads 2.
    return name == toolkit::SizeNamePadding ? 2 : base_->Size(name);
  }

 private:
  toolkit::ThemePtr base_ = toolkit::NewBuiltinTheme();
  std::array<toolkit::ResourcePtr, 4> fonts_;
};

// One list row: the channel's name on the left, its reading on the right.
struct Channel {
  std::string name;
  std::string value;
};

// The screen and the widgets a caller changes.
struct Screen {
  toolkit::Object root;
  std::shared_ptr<toolkit::Label> clock;
  std::shared_ptr<flexlabel::FlexLabel> batteryText;
  std::shared_ptr<battery::Indicator> battery;
  std::shared_ptr<wifi::Indicator> wifi;
  std::shared_ptr<toolkit::List> list;
  std::shared_ptr<toolkit::ProgressBar> progress;
  std::shared_ptr<toolkit::Entry> entry;
  std::shared_ptr<InfoBar> info;
  // Shared with the list's callbacks, so a caller that edits the vector changes what the rows show
  // at their next update.
  std::shared_ptr<std::vector<Channel>> channels;
};

inline Screen BuildScreen() {
  using flexlabel::NewFlexLabel;
  using flexlabel::WithAligment;
  using flexlabel::WithFillMode;
  using flexlabel::WithFontColour;
  using flexlabel::WithFontSize;
  using flexlabel::WithStyle;
  Screen s;
  s.channels = std::make_shared<std::vector<Channel>>(std::vector<Channel>{{"PM2.5", "12.4 µg/m³"},
                                                                           {"PM10", "20.1 µg/m³"},
                                                                           {"CO2", "612 ppm"},
                                                                           {"Temp", "21.5 °C"},
                                                                           {"RH", "41 %"},
                                                                           {"TVOC", "0.12 ppm"}});

  // Top bar: clock and alarm bell on the left, battery and Wi-Fi on the right.
  s.clock = toolkit::NewLabel("11:35");
  auto bell = toolkit::NewIcon(toResource(images::GetIcon(images::IconID::Bell)));
  s.batteryText = NewFlexLabel("87%", {WithFontSize(13)});
  s.battery = std::make_shared<battery::Indicator>();
  s.battery->percentage = 87;
  s.battery->chargeState = battery::ChargeState::Charging;
  // Options are applied at creation; here the indicator is connected with an RSSI of -58.
  s.wifi = wifi::NewWiFiIndicator(
      {wifi::WithState(wifi::IndicatorState::Connected), wifi::WithRSSI(-58)});
  auto topRow =
      layouts::NewLeftAndRightContainer({s.clock, bell}, {s.batteryText, s.battery, s.wifi});
  // The rectangle comes first so it is drawn behind the row and fills the bar's height.
  auto top = toolkit::NewStack({toolkit::NewRectangle(colour(6)), topRow});

  auto title = NewFlexLabel(
      "Sensor Summary",
      {WithFontSize(20), WithStyle({.Bold = true}), WithAligment(toolkit::TextAlign::Center),
       WithFillMode(flexlabel::FillMode::FillSpace), WithFontColour(colour(1))});

  // A list of channel rows: name on the left, value on the right.
  const auto channels = s.channels;
  // Three callbacks: the row count read from channels, a template row, and the update that fills a
  // row for an item id.
  s.list = toolkit::NewList(
      [channels] { return static_cast<int>(channels->size()); },
      [] {
        auto name = NewFlexLabel("channel", {WithFontSize(15)});
        auto value = NewFlexLabel("value", {WithFontSize(15), WithStyle({.Bold = true})});
        return toolkit::Object(layouts::NewLeftAndRightContainer({name}, {value}));
      },
      [channels](toolkit::ListItemID id, const toolkit::Object& row) {
        // The static casts depend on the template row: a container whose objects are the name
        // label at index 0 and the value label at index 1.
        const auto& c = std::static_pointer_cast<toolkit::Container>(row);
        // id is below the count from the length callback, so the index stays inside channels.
        const Channel& ch = (*channels)[static_cast<std::size_t>(id)];
        std::static_pointer_cast<flexlabel::FlexLabel>(c->Objects()[0])->SetText(ch.name);
        std::static_pointer_cast<flexlabel::FlexLabel>(c->Objects()[1])->SetText(ch.value);
      });
  s.list->Select(1);
  // The list's minimum height is taken as one row; the box is 236 wide and four rows high, so only
  // part of the six channels shows at once.
  const float rowHeight = s.list->MinSize().Height;
  auto listBox = layouts::NewSizedItem(s.list, 236, rowHeight * 4);

  std::vector<toolkit::Object> stats;
  // Three labels in a three-column grid make one row of statistics.
  for (const char* t : {"Min 4.1", "Avg 11.8", "Max 35.0"}) {
    stats.push_back(NewFlexLabel(t, {WithFontSize(12), WithAligment(toolkit::TextAlign::Center),
                                     WithFillMode(flexlabel::FillMode::FillSpace),
                                     flexlabel::WithBackground(colour(33), 0)}));
  }
  auto grid = toolkit::NewGridWithColumns(3, stats);

  s.progress = toolkit::NewProgressBar();
  // The bar is drawn 60 percent full.
  s.progress->SetValue(0.6);
  s.entry = toolkit::NewEntry();
  s.entry->SetText("hunter22");
  s.entry->Validator = [](const std::string& t) {
    // Valid at 8 bytes or more; size counts bytes, not characters. The text set above is long
    // enough, so the form shows no error.
    return t.size() >= 8 ? helpers::Error{} : helpers::Error::New("invalid password length");
  };
  auto form = toolkit::NewForm({toolkit::NewLabel("Password"), s.entry});

  // Uses the default clock, so the colour hold runs on real time here.
  s.info = New();
  // The first line at 14, the second at 11; the sample test scans for colour 27 to find the bar.
  s.info->SetLines({"Logging is on", "every 10 s to Location 01"}, {14, 11}, colour(27));

  auto location = toolkit::NewLabel("Location 01");
  auto date = toolkit::NewLabelWithStyle("Mar 4/25", toolkit::TextAlign::Trailing, {});
  auto alert = NewFlexLabel(
      "Press ^ for Alarm details",
      {WithFontColour(Qt::white), WithAligment(toolkit::TextAlign::Center),
       flexlabel::WithBackground(colour(16), 0), WithFillMode(flexlabel::FillMode::FillSpace)});
  // Built but hidden, so the bottom bar shows only location and date.
  alert->Hide();
  // Location on the left, date on the right, and the alert in the centre between them.
  auto bottom = toolkit::NewBorder(nullptr, nullptr, location, date, {alert});

  auto middle = toolkit::NewVBox(
      {title, listBox, layouts::NewSizedItem(nullptr, 0, 2), grid, s.progress, form, s.info});
  auto content = toolkit::NewBorder(top, bottom, nullptr, nullptr, {middle});
  // The rectangle behind everything gives the screen its colour 5 background.
  s.root = toolkit::NewStack({toolkit::NewRectangle(colour(5)), content});
  return s;
}

}  // namespace infobar::sample
