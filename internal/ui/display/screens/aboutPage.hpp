// The layout the three About pages share: a title over a column of rows, each row a
// caption on the left and a value on the right, every text a white flexible label. Built
// once per page; afterwards only texts and visibility change. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/screens/screenparse/screenparse.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

namespace screens {

// One row of an About page.
struct aboutRow {
  toolkit::ContainerPtr row;  // the left-and-right container holding the two labels
  std::shared_ptr<flexlabel::FlexLabel> caption;
  std::shared_ptr<flexlabel::FlexLabel> value;

  // Caption and value shown (both) or hidden (both).
  void SetShown(bool shown);
  bool Shown() const { return caption->Visible(); }
  // Adds caption → value to the description's details.
  void DescribeInto(screenparse::Details& details) const;
};

// A row with the caption and the value text, without margins.
aboutRow newAboutRow(const std::string& caption, const std::string& value = "");

// A title label of size 22 in the colour.
std::shared_ptr<flexlabel::FlexLabel> newAboutTitle(const std::string& text, toolkit::Color colour);

// The page: a border container with the title (between two spacers 5 high) centred at the
// top and the objects stacked in the centre.
toolkit::ContainerPtr newAboutPage(const std::shared_ptr<flexlabel::FlexLabel>& title,
                                   std::vector<toolkit::Object> rows);

}  // namespace screens
