/*
 * Renders the label, icon, progress bar and entry widgets, and implements the virtualised list
 * with its geometry helpers. Each simple widget gets a fixedRenderer subclass that holds a
 * reference to the widget and a fixed set of primitives: Refresh copies widget fields and theme
 * values into those primitives, and Layout places them in the given size. The list renderer
 * creates rows only for items in view, hands rows that leave the view to new items, and asks the
 * list's callbacks to fill them. List methods change the shared offset and selection and then call
 * Refresh, and the renderer reads both back when it places rows. VisibleRows and ScrollOffsetFor
 * do the row arithmetic for both sides.
 */
#include "internal/ui/toolkit/widgets.hpp"

#include <algorithm>
#include <cmath>

#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace toolkit {

namespace {

// A renderer whose objects never change.
class fixedRenderer : public WidgetRenderer {
 public:
  // Holds the widget's primitives; subclasses fill objects_ in their constructors once their own
  // members exist.
  explicit fixedRenderer(std::vector<Object> objects) : objects_(std::move(objects)) {}
  const std::vector<Object>& Objects() override { return objects_; }

 protected:
  std::vector<Object> objects_;
};

class labelRenderer final : public fixedRenderer {
 public:
  explicit labelRenderer(Label& label)
      : fixedRenderer({}), label_(label), text_(NewText("", ThemeColor(ColorNameForeground))) {
    objects_ = {text_};
  }
  toolkit::Size MinSize() override {
    const float p = Padding();
    // One padding on every side of the text.
    return text_->MinSize().Add({2 * p, 2 * p});
  }
  void Layout(toolkit::Size size) override {
    const float p = Padding();
    text_->Move({p, p});
    // The width never goes below zero when the label is narrower than two paddings; the height is
    // always one line.
    text_->Resize({std::max(size.Width - 2 * p, 0.0f), text_->MinSize().Height});
  }
  void Refresh() override {
    // Copies the widget's current text, alignment and style and the theme's colour and size into
    // the text object on every refresh.
    text_->Content = label_.Text;
    text_->Alignment = label_.Alignment;
    text_->Style = label_.Style;
    text_->TextColor = ThemeColor(ColorNameForeground);
    text_->TextSize = TextSize();
  }

 private:
  // A reference, so the renderer must not outlive its label; the same holds for the other
  // renderers here.
  Label& label_;
  std::shared_ptr<Text> text_;
};

class iconRenderer final : public fixedRenderer {
 public:
  explicit iconRenderer(Icon& icon)
      : fixedRenderer({}), icon_(icon), image_(NewImageFromResource(icon.Resource)) {
    objects_ = {image_};
  }
  // Always a square of the theme's inline icon size, whatever the picture.
  toolkit::Size MinSize() override { return {InlineIconSize(), InlineIconSize()}; }
  void Layout(toolkit::Size size) override {
    image_->Move({0, 0});
    image_->Resize(size);
  }
  // Points the image at the icon's current resource, so a new resource is shown after the next
  // refresh.
  void Refresh() override { image_->SetResource(icon_.Resource); }

 private:
  Icon& icon_;
  std::shared_ptr<Image> image_;
};

class progressRenderer final : public fixedRenderer {
 public:
  explicit progressRenderer(ProgressBar& bar)
      : fixedRenderer({}),
        bar_(bar),
        background_(NewRectangle(ThemeColor(ColorNameInputBackground))),
        fill_(NewRectangle(ThemeColor(ColorNamePrimary))),
        text_(NewText("", ThemeColor(ColorNameForeground))) {
    text_->Alignment = TextAlign::Center;
    // Order is drawing order: background, then fill, then the centred percentage text on top.
    objects_ = {background_, fill_, text_};
  }
  toolkit::Size MinSize() override {
    // Sized for the text at full value with inner padding at the sides.
    const toolkit::Size t = MeasureText("100%", TextSize(), {});
    return {t.Width + 2 * InnerPadding(), t.Height + 2 * Padding()};
  }
  void Layout(toolkit::Size size) override {
    background_->Move({0, 0});
    background_->Resize(size);
    fill_->Move({0, 0});
    // The fill width is the clamped value times the width, e.g. 0.25 of 100 gives 25.
    fill_->Resize({size.Width * static_cast<float>(value()), size.Height});
    const float h = text_->MinSize().Height;
    // The text is one line high and centred vertically.
    text_->Move({0, (size.Height - h) / 2});
    text_->Resize({size.Width, h});
  }
  void Refresh() override {
    background_->FillColor = ThemeColor(ColorNameInputBackground);
    fill_->FillColor = ThemeColor(ColorNamePrimary);
    text_->TextColor = ThemeColor(ColorNameForeground);
    text_->TextSize = TextSize();
    // Rounded to whole percent, e.g. 0.256 gives "26%"; an empty string when the percentage is
    // hidden.
    text_->Content = bar_.TextVisible
                         ? std::to_string(static_cast<int>(std::lround(value() * 100))) + "%"
                         : std::string();
    // Lays out again because the fill width depends on the value that may just have changed.
    Layout(bar_.GetSize());
  }

 private:
  // Values outside 0 to 1 are drawn as empty or full.
  double value() const { return std::clamp(bar_.Value, 0.0, 1.0); }

  ProgressBar& bar_;
  std::shared_ptr<Rectangle> background_;
  std::shared_ptr<Rectangle> fill_;
  std::shared_ptr<Text> text_;
};

class entryRenderer final : public fixedRenderer {
 public:
  explicit entryRenderer(Entry& entry)
      : fixedRenderer({}),
        entry_(entry),
        box_(NewRectangle(ThemeColor(ColorNameInputBackground))),
        text_(NewText("", ThemeColor(ColorNameForeground))) {
    objects_ = {box_, text_};
  }
  toolkit::Size MinSize() override {
    // Wide enough for five wide glyphs plus inner padding, and high enough for one line with
    // padding and the border on both sides.
    const toolkit::Size t = MeasureText("MMMMM", TextSize(), {});
    const float border = ThemeSize(SizeNameInputBorder);
    return {t.Width + 2 * InnerPadding(), t.Height + 2 * Padding() + 2 * border};
  }
  void Layout(toolkit::Size size) override {
    box_->Move({0, 0});
    box_->Resize(size);
    const float h = text_->MinSize().Height;
    const float inset = InnerPadding();
    text_->Move({inset, (size.Height - h) / 2});
    // The text is inset by the inner padding on both sides, never to a negative width.
    text_->Resize({std::max(size.Width - 2 * inset, 0.0f), h});
  }
  void Refresh() override {
    box_->FillColor = ThemeColor(ColorNameInputBackground);
    box_->StrokeColor = ThemeColor(ColorNameInputBorder);
    box_->StrokeWidth = ThemeSize(SizeNameInputBorder);
    // An empty entry shows its placeholder in the placeholder colour instead of the text.
    const bool empty = entry_.Text.empty();
    text_->Content = empty ? entry_.PlaceHolder : entry_.Text;
    text_->TextColor = ThemeColor(empty ? ColorNamePlaceHolder : ColorNameForeground);
    text_->TextSize = TextSize();
  }

 private:
  Entry& entry_;
  std::shared_ptr<Rectangle> box_;
  std::shared_ptr<Text> text_;
};

// A list row: the selection background over the whole row, the item inside it at p.
class rowLayout final : public Layouter {
 public:
  // Expects exactly two objects, highlight first and item second, as newRow builds them.
  void Layout(const std::vector<Object>& objects, toolkit::Size size) override {
    const float p = Padding();
    objects[0]->Move({0, 0});
    objects[0]->Resize(size);
    objects[1]->Move({p, p});
    objects[1]->Resize({size.Width - 2 * p, size.Height - 2 * p});
  }
  toolkit::Size MinSize(const std::vector<Object>& objects) override {
    const float p = Padding();
    // The row's minimum is the item's minimum plus one padding on every side.
    return objects[1]->MinSize().Add({2 * p, 2 * p});
  }
};

}  // namespace

void Label::SetText(std::string text) {
  // Stores the text, then calls Refresh, which is where labelRenderer copies Text into its text
  // object.
  Text = std::move(text);
  Refresh();
}

std::unique_ptr<WidgetRenderer> Label::CreateRenderer() {
  return std::make_unique<labelRenderer>(*this);
}

std::shared_ptr<Label> NewLabel(std::string text) {
  return std::make_shared<Label>(std::move(text));
}

std::shared_ptr<Label> NewLabelWithStyle(std::string text, TextAlign alignment, TextStyle style) {
  auto l = std::make_shared<Label>(std::move(text));
  l->Alignment = alignment;
  l->Style = style;
  return l;
}

void Icon::SetResource(ResourcePtr resource) {
  Resource = std::move(resource);
  Refresh();
}

std::unique_ptr<WidgetRenderer> Icon::CreateRenderer() {
  return std::make_unique<iconRenderer>(*this);
}

std::shared_ptr<Icon> NewIcon(ResourcePtr resource) {
  return std::make_shared<Icon>(std::move(resource));
}

void ProgressBar::SetValue(double v) {
  Value = v;
  Refresh();
}

std::unique_ptr<WidgetRenderer> ProgressBar::CreateRenderer() {
  return std::make_unique<progressRenderer>(*this);
}

std::shared_ptr<ProgressBar> NewProgressBar() {
  return std::make_shared<ProgressBar>();
}

void Entry::SetText(std::string text) {
  Text = std::move(text);
  Refresh();
}

helpers::Error Entry::Validate() const {
  // Without a validator the text is accepted and an empty error is returned.
  return Validator ? Validator(Text) : helpers::Error{};
}

std::unique_ptr<WidgetRenderer> Entry::CreateRenderer() {
  return std::make_unique<entryRenderer>(*this);
}

std::shared_ptr<Entry> NewEntry() {
  return std::make_shared<Entry>();
}

RowRange VisibleRows(int length, float rowHeight, float viewHeight, float offset) {
  // Empty lists and zero or negative row or view heights give an empty range.
  if (length <= 0 || rowHeight <= 0 || viewHeight <= 0) {
    return {};
  }
  // The first row is the one under the top of the view; last is the row holding the pixel just
  // above the bottom. For rows 10 high, offset 5 and view 30, that is rows 0 and ceil(3.5) - 1 =
  // 3.
  const int first = std::max(0, static_cast<int>(std::floor(offset / rowHeight)));
  const int last =
      std::min(length - 1, static_cast<int>(std::ceil((offset + viewHeight) / rowHeight)) - 1);
  return {first, last};
}

float ScrollOffsetFor(ListItemID id, float rowHeight, float viewHeight, float offset) {
  const float top = static_cast<float>(id) * rowHeight;
  const float bottom = top + rowHeight;
  if (top < offset) {
    return top;
  }
  // A row above the view is brought to the top; one below it gets its bottom at the view's bottom,
  // but never a negative offset.
  if (bottom > offset + viewHeight) {
    return std::max(bottom - viewHeight, 0.0f);
  }
  // Already fully in view: the offset stays.
  return offset;
}

class listRenderer final : public WidgetRenderer {
 public:
  // Measures at construction so MinSize and RowHeight work before the first refresh.
  explicit listRenderer(List& list) : list_(list) { measure(); }

  toolkit::Size MinSize() override {
    const float p = Padding();
    return itemMin_.Add({2 * p, 2 * p});
  }
  // A row is the item's minimum height plus one padding above and below.
  float RowHeight() const { return itemMin_.Height + 2 * Padding(); }

  void Layout(toolkit::Size size) override {
    const bool resized = size != size_;
    size_ = size;
    // Only a change of size re-scrolls to the selection, so the first layout after a select made
    // without a size brings it into view, and later layouts at the same size keep the user's
    // offset.
    if (resized && list_.selected_) {
      list_.offset_ = ScrollOffsetFor(*list_.selected_, RowHeight(), size_.Height, list_.offset_);
    }
    // Existing rows are only moved; only rows that got a new item are updated.
    place(false);
  }

  void Refresh() override {
    // Measures again before placing and updates every row in view, so theme changes and changed
    // items are shown.
    measure();
    place(true);
  }

  const std::vector<Object>& Objects() override { return objects_; }

 private:
  struct Row {
    ContainerPtr wrapper;
    std::shared_ptr<Rectangle> highlight;
    Object item;
    // -1 marks a row that holds no item and is free for reuse.
    ListItemID id = -1;
  };

  void measure() {
    // The template is created once and never placed or drawn; it only supplies the item's minimum
    // size.
    if (!template_ && list_.CreateItem) {
      template_ = list_.CreateItem();
    }
    itemMin_ = template_ ? template_->MinSize() : toolkit::Size{};
  }

  // A missing length callback or a negative length counts as an empty list.
  int length() const { return list_.Length ? std::max(list_.Length(), 0) : 0; }

  // Gives every item in view a row (reusing rows that left the view), updates the rows
  // that got a new item (every row in view when all is set) and positions them.
  void place(bool all) {
    const int n = length();
    // Clamped first so a shorter list or a larger view pulls the offset back into range.
    list_.clampOffset();
    const float rh = RowHeight();
    const RowRange range = VisibleRows(n, rh, size_.Height, list_.offset_);
    for (Row& row : rows_) {
      // Rows whose item left the view are freed before any new item looks for a row.
      if (row.id < range.First || row.id > range.Last) {
        row.id = -1;
      }
    }
    objects_.clear();
    const Color selection = ThemeColor(ColorNameSelection);
    for (ListItemID id = range.First; id <= range.Last; ++id) {
      Row* row = find(id);
      bool fresh = false;
      if (!row) {
        // Prefers a freed row over creating one, which keeps the row count to about one view.
        row = find(-1);
        if (!row) {
          row = &newRow();
        }
        row->id = id;
        fresh = true;
      }
      if ((fresh || all) && list_.UpdateItem) {
        list_.UpdateItem(id, row->item);
      }
      // Set on every pass, kept rows included, so a change of selection shows without re-creating
      // rows.
      row->highlight->FillColor = list_.selected_ == id ? selection : Transparent();
      // Rows sit at their place in the whole list moved up by the offset, e.g. row 2 with rows 20
      // high and offset 30 is at y 10.
      row->wrapper->Move({0, static_cast<float>(id) * rh - list_.offset_});
      row->wrapper->Resize({size_.Width, rh});
      if (fresh || all) {
        // Rows that only moved keep their children's layout.
        row->wrapper->LayoutChildren();
      }
      objects_.push_back(row->wrapper);
    }
  }

  Row* find(ListItemID id) {
    for (Row& row : rows_) {
      if (row.id == id) return &row;
    }
    return nullptr;
  }

  Row& newRow() {
    Row row;
    // Falls back to a spacer when there is no item callback or it returns null, so rowLayout
    // always finds two children.
    row.item = list_.CreateItem ? list_.CreateItem() : nullptr;
    if (!row.item) {
      row.item = NewSpacer();
    }
    row.highlight = NewRectangle(Transparent());
    row.wrapper = NewContainer(std::make_shared<rowLayout>(), {row.highlight, row.item});
    ++list_.createdRows_;
    rows_.push_back(std::move(row));
    // The reference stays valid only until rows_ grows again.
    return rows_.back();
  }

  List& list_;
  Object template_;
  toolkit::Size itemMin_;
  toolkit::Size size_;
  std::vector<Row> rows_;
  std::vector<Object> objects_;
};

List::List(std::function<int()> length, std::function<Object()> createItem,
           std::function<void(ListItemID, const Object&)> updateItem)
    : Length(std::move(length)),
      CreateItem(std::move(createItem)),
      UpdateItem(std::move(updateItem)) {
}

float List::rowHeight() {
  // Relies on the renderer being the listRenderer that CreateRenderer makes.
  return static_cast<listRenderer&>(Renderer()).RowHeight();
}

void List::clampOffset() {
  const int n = Length ? std::max(Length(), 0) : 0;
  // The largest offset shows the last row at the bottom, e.g. 100 rows of 20 in a view 90 high
  // give 1910; it is zero when every row fits.
  const float maxOffset = std::max(static_cast<float>(n) * rowHeight() - size_.Height, 0.0f);
  offset_ = std::clamp(offset_, 0.0f, maxOffset);
}

void List::Select(ListItemID id) {
  const int n = Length ? Length() : 0;
  // Ignores ids outside the list and a repeated selection, so no callback fires twice.
  if (id < 0 || id >= n || selected_ == id) {
    return;
  }
  const std::optional<ListItemID> previous = selected_;
  // The new selection is stored before the old one is reported, so OnUnselected already sees it.
  selected_ = id;
  if (previous && OnUnselected) {
    OnUnselected(*previous);
  }
  ScrollTo(id);
  if (OnSelected) {
    OnSelected(id);
  }
  Refresh();
}

void List::Unselect(ListItemID id) {
  // Only the current selection can be unselected; any other id does nothing.
  if (selected_ != id) {
    return;
  }
  // Cleared before the callback runs, so the callback sees no selection.
  selected_.reset();
  if (OnUnselected) {
    OnUnselected(id);
  }
  Refresh();
}

void List::UnselectAll() {
  if (selected_) {
    Unselect(*selected_);
  }
}

void List::ScrollTo(ListItemID id) {
  const int n = Length ? Length() : 0;
  if (id < 0 || id >= n) {
    return;
  }
  // Without a size yet nothing is in view; the first layout scrolls the selection in.
  if (size_.Height > 0) {
    // Moves the offset by the least distance that brings the whole row into view.
    offset_ = ScrollOffsetFor(id, rowHeight(), size_.Height, offset_);
  }
  Refresh();
}

void List::ScrollToTop() {
  // The refresh clamps this offset as it does every other.
  offset_ = 0;
  Refresh();
}

std::unique_ptr<WidgetRenderer> List::CreateRenderer() {
  return std::make_unique<listRenderer>(*this);
}

std::shared_ptr<List> NewList(std::function<int()> length, std::function<Object()> createItem,
                              std::function<void(ListItemID, const Object&)> updateItem) {
  return std::make_shared<List>(std::move(length), std::move(createItem), std::move(updateItem));
}

}  // namespace toolkit
