/*
 * Builds the shared About layout from white flexible labels. Each row pairs a caption with a value
 * in a left-and-right container, and the page puts a centred title above the rows in a border
 * container. Rows are described by their current caption text, so a renamed caption renames the
 * key.
 */
#include "internal/ui/display/screens/aboutPage.hpp"

#include <QColor>

#include <utility>

#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace screens {

namespace {

constexpr float kAboutTitleSize = 22;

std::shared_ptr<flexlabel::FlexLabel> whiteLabel(const std::string& text) {
  return flexlabel::NewFlexLabel(text, {flexlabel::WithFontColour(QColor(Qt::white))});
}

}  // namespace

// Both labels always change together, so Shown, which reads only the caption, also tells whether
// the value is visible.
void aboutRow::SetShown(bool shown) {
  if (shown) {
    caption->Show();
    value->Show();
  } else {
    caption->Hide();
    value->Hide();
  }
}

void aboutRow::DescribeInto(screenparse::Details& details) const {
  // A second row with the same caption text would overwrite the first entry.
  details.Details[caption->Text()] = value->Text();
}

aboutRow newAboutRow(const std::string& caption, const std::string& value) {
  aboutRow r;
  r.caption = whiteLabel(caption);
  r.value = whiteLabel(value);
  r.row =
      layouts::NewLeftAndRightContainer({r.caption}, {r.value}, {layouts::WithMargins(0, 0, 0, 0)});
  return r;
}

std::shared_ptr<flexlabel::FlexLabel> newAboutTitle(const std::string& text,
                                                    toolkit::Color colour) {
  return flexlabel::NewFlexLabel(
      text, {flexlabel::WithFontSize(kAboutTitleSize), flexlabel::WithFontColour(colour)});
}

toolkit::ContainerPtr newAboutPage(const std::shared_ptr<flexlabel::FlexLabel>& title,
                                   std::vector<toolkit::Object> rows) {
  // The 5-high spacers above and below the title pad the heading.
  auto heading = toolkit::NewCenter({toolkit::NewVBox(
      {layouts::NewSizedItem(nullptr, 0, 5), title, layouts::NewSizedItem(nullptr, 0, 5)})});
  return toolkit::NewBorder(heading, nullptr, nullptr, nullptr,
                            {toolkit::NewVBox(std::move(rows))});
}

}  // namespace screens
