// One row of the sensor summary list: the channel's name above its unit line on the left;
// on the right the warming-up symbol, the ageing symbol and the value. The owner sets the
// texts, the font sizes and the value's dim state, and shows or hides the two symbols
// (both hidden at creation; a hidden symbol takes no space in the row).
//
// UI thread only; nothing here takes a lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

namespace sensorlist {

// The font sizes of a row's name, unit and value texts.
struct ItemLayoutParams {
  float NameHeight = 0;
  float UnitHeight = 0;
  float ValueHeight = 0;

  friend bool operator==(const ItemLayoutParams&, const ItemLayoutParams&) = default;
};

class Item final : public toolkit::BaseWidget {
 public:
  explicit Item(ItemLayoutParams p);

  toolkit::ContainerPtr container;  // the row's left-and-right layout
  ItemLayoutParams params;          // the sizes the row was created with
  std::shared_ptr<flexlabel::FlexLabel> name;
  std::shared_ptr<flexlabel::FlexLabel> unit;
  std::shared_ptr<flexlabel::FlexLabel> value;
  // The warming-up and ageing symbols. They are image objects whose minimum size is set
  // (a square of a third of the value size), so the row lays them out at that size.
  std::shared_ptr<toolkit::Image> warmingIcon;
  std::shared_ptr<toolkit::Image> agingIcon;

  // Sets the three font sizes and sizes both symbols to a square of side valueSize ÷ 3,
  // then refreshes the row. params keeps the sizes of creation.
  void SetParams(float nameSize, float unitSize, float valueSize);
  void SetName(std::string text);
  void SetUnits(std::string text);
  void SetValue(std::string text);
  // The value in theme colour 14 when dim, black otherwise.
  void SetValueDim(bool dim);

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;
};

// A row with empty texts at the given font sizes and both symbols hidden.
std::shared_ptr<Item> NewSensorListItem(float nameSize, float unitSize, float valueSize);

// The row's renderer: its layout container, filling the row.
class itemRenderer final : public toolkit::WidgetRenderer {
 public:
  explicit itemRenderer(Item& item) : item_(item), objects_{item.container} {}

  void Layout(toolkit::Size size) override;
  toolkit::Size MinSize() override { return item_.container->MinSize(); }
  void Refresh() override { item_.container->Refresh(); }
  const std::vector<toolkit::Object>& Objects() override { return objects_; }

 private:
  Item& item_;
  std::vector<toolkit::Object> objects_;
};

}  // namespace sensorlist
