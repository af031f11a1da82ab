/*
 * Builds and updates one sensor-list row. The constructor makes the three labels and the two
 * hidden symbols, then places them in a left-and-right container. Each setter changes one part and
 * refreshes the row, and the renderer stretches that container over the whole row.
 */
#include "internal/ui/display/screens/widgets/sensorlist/sensorlist.hpp"

#include <QColor>

#include <utility>

#include "internal/ui/display/screens/hvColours/hvColours.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace sensorlist {

namespace {

// The value's colour when it is dimmed.
constexpr hvColours::HalvornThemeColour kDimColour{14};

// Loads the icon's picture as a resource and returns the image hidden, so a new row shows neither
// symbol until its owner calls Show on it.
std::shared_ptr<toolkit::Image> symbol(images::IconID id) {
  const images::Resource picture = images::GetIcon(id);
  auto image = toolkit::NewImageFromResource(
      std::make_shared<const toolkit::Resource>(picture.Name, picture.Content));
  image->Fill = toolkit::ImageFill::Contain;
  image->Hide();
  return image;
}

void sizeSymbol(toolkit::Image& image, float valueSize) {
  // The side is a third of the value's font size: 21 gives a 7 × 7 square. Setting the minimum
  // size as well as the size makes the row's layout keep that square.
  const float side = valueSize / 3;
  image.SetMinSize({side, side});
  image.Resize({side, side});
}

}  // namespace

Item::Item(ItemLayoutParams p)
    : params(p),
      name(flexlabel::NewFlexLabel("", {flexlabel::WithFontSize(p.NameHeight)})),
      unit(flexlabel::NewFlexLabel("", {flexlabel::WithFontSize(p.UnitHeight)})),
      value(flexlabel::NewFlexLabel("", {flexlabel::WithFontSize(p.ValueHeight)})),
      warmingIcon(symbol(images::IconID::SensWarmup)),
      agingIcon(symbol(images::IconID::SensAging)) {
  sizeSymbol(*warmingIcon, p.ValueHeight);
  sizeSymbol(*agingIcon, p.ValueHeight);
  // The container is built in the body, after every label and symbol exists. The left part is the
  // name stacked over the unit; the right part is the two symbols, then the value.
  container = layouts::NewLeftAndRightContainer({toolkit::NewVBox({name, unit})},
                                                {warmingIcon, agingIcon, value},
                                                {layouts::WithMargins(1, 1, 0, 0)});
}

void Item::SetParams(float nameSize, float unitSize, float valueSize) {
  name->SetFontSize(nameSize);
  unit->SetFontSize(unitSize);
  value->SetFontSize(valueSize);
  sizeSymbol(*warmingIcon, valueSize);
  sizeSymbol(*agingIcon, valueSize);
  Refresh();
}

void Item::SetName(std::string text) {
  name->SetText(std::move(text));
  Refresh();
}

void Item::SetUnits(std::string text) {
  unit->SetText(std::move(text));
  Refresh();
}

void Item::SetValue(std::string text) {
  value->SetText(std::move(text));
  Refresh();
}

void Item::SetValueDim(bool dim) {
  value->SetFontColour(dim ? hvColours::Colour(kDimColour) : QColor(Qt::black));
  Refresh();
}

std::unique_ptr<toolkit::WidgetRenderer> Item::CreateRenderer() {
  return std::make_unique<itemRenderer>(*this);
}

std::shared_ptr<Item> NewSensorListItem(float nameSize, float unitSize, float valueSize) {
  return std::make_shared<Item>(ItemLayoutParams{nameSize, unitSize, valueSize});
}

void itemRenderer::Layout(toolkit::Size size) {
  // The container always starts at the row's origin and takes the full size the row is given.
  item_.container->Move({0, 0});
  item_.container->Resize(size);
}

}  // namespace sensorlist
