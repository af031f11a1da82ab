// The toolkit's widgets: label, icon, progress bar, single-line entry and virtual list.
// Fields are plain; the setters store and refresh.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"
#include "vorrel/helpers/errors.hpp"

namespace toolkit {

// One line of text in the theme's foreground colour and text size, inset by the inner
// padding on every side.
class Label final : public BaseWidget {
 public:
  explicit Label(std::string text) : Text(std::move(text)) {}

  std::string Text;
  TextAlign Alignment = TextAlign::Leading;
  TextStyle Style;

  void SetText(std::string text);
  std::unique_ptr<WidgetRenderer> CreateRenderer() override;
};
std::shared_ptr<Label> NewLabel(std::string text);
std::shared_ptr<Label> NewLabelWithStyle(std::string text, TextAlign alignment, TextStyle style);

// A picture at the theme's inline icon size, aspect ratio kept.
class Icon final : public BaseWidget {
 public:
  explicit Icon(ResourcePtr resource) : Resource(std::move(resource)) {}

  ResourcePtr Resource;

  void SetResource(ResourcePtr resource);
  std::unique_ptr<WidgetRenderer> CreateRenderer() override;
};
std::shared_ptr<Icon> NewIcon(ResourcePtr resource);

// A bar filled to Value (0 to 1, clamped when drawn) with the percentage written over it
// unless TextVisible is off.
class ProgressBar final : public BaseWidget {
 public:
  double Value = 0;
  bool TextVisible = true;

  void SetValue(double v);
  std::unique_ptr<WidgetRenderer> CreateRenderer() override;
};
std::shared_ptr<ProgressBar> NewProgressBar();

// Judges a text: no error when it is acceptable.
using StringValidator = std::function<helpers::Error(const std::string& text)>;

// A single line of text in a box; a text too long for the box is cut off at the right.
// The validator is not run by the entry: whoever submits the text asks Validate.
class Entry final : public BaseWidget {
 public:
  std::string Text;
  std::string PlaceHolder;
  StringValidator Validator;

  void SetText(std::string text);
  // The validator's verdict on the current text; no error when there is no validator.
  helpers::Error Validate() const;

  std::unique_ptr<WidgetRenderer> CreateRenderer() override;
  bool ClipsChildren() const override { return true; }
};
std::shared_ptr<Entry> NewEntry();

using ListItemID = int;

// A scrolling list of rows made on demand: only the rows in view exist, and rows that leave
// the view are reused for the ones that come into it. The list asks Length for the number
// of items, CreateItem for a new row object and UpdateItem to show an item in a row. The
// selected row has the theme's selection colour behind it.
class List final : public BaseWidget {
 public:
  List(std::function<int()> length, std::function<Object()> createItem,
       std::function<void(ListItemID, const Object&)> updateItem);

  std::function<int()> Length;
  std::function<Object()> CreateItem;
  std::function<void(ListItemID, const Object&)> UpdateItem;
  std::function<void(ListItemID)> OnSelected;
  std::function<void(ListItemID)> OnUnselected;

  // Selects an item (unselecting the one selected before) and scrolls it into view.
  void Select(ListItemID id);
  // Unselects the item when it is the selected one.
  void Unselect(ListItemID id);
  void UnselectAll();
  std::optional<ListItemID> Selected() const { return selected_; }
  // Scrolls the least distance that shows the whole item.
  void ScrollTo(ListItemID id);
  void ScrollToTop();
  float Offset() const { return offset_; }
  // Row objects made so far (they are reused, so this stays near the rows in view).
  int CreatedRows() const { return createdRows_; }

  std::unique_ptr<WidgetRenderer> CreateRenderer() override;
  bool ClipsChildren() const override { return true; }

 private:
  friend class listRenderer;
  float rowHeight();
  void clampOffset();

  std::optional<ListItemID> selected_;
  float offset_ = 0;
  int createdRows_ = 0;
};
std::shared_ptr<List> NewList(std::function<int()> length, std::function<Object()> createItem,
                              std::function<void(ListItemID, const Object&)> updateItem);

// Where the rows of a list go: the first and last item in view for a row height, a view
// height and a scroll offset (last < first when nothing is in view).
struct RowRange {
  int First = 0;
  int Last = -1;
};
RowRange VisibleRows(int length, float rowHeight, float viewHeight, float offset);
// The offset after scrolling the least distance that shows the whole item.
float ScrollOffsetFor(ListItemID id, float rowHeight, float viewHeight, float offset);

}  // namespace toolkit
