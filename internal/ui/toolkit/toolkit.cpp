/*
 * Holds the base behaviour of the canvas tree: geometry helpers, resources, the lazy widget
 * renderer, containers that keep their children free of nulls and re-run their layout on change,
 * and walks that lay out or re-theme only the visible part of a tree. Widgets create their
 * renderer on first use, refresh it, then lay it out, and the tree walks reach widgets' children
 * through that renderer.
 */
#include "internal/ui/toolkit/toolkit.hpp"

#include <algorithm>

namespace toolkit {

namespace {

// Keeps its single object in a vector so Objects can hand back a reference to a list.
class simpleRenderer final : public WidgetRenderer {
 public:
  explicit simpleRenderer(Object object) : objects_{std::move(object)} {}

  void Layout(Size size) override {
    objects_[0]->Move({0, 0});
    objects_[0]->Resize(size);
  }
  Size MinSize() override { return objects_[0]->MinSize(); }
  void Refresh() override { objects_[0]->Refresh(); }
  const std::vector<Object>& Objects() override { return objects_; }

 private:
  std::vector<Object> objects_;
};

}  // namespace

std::unique_ptr<WidgetRenderer> NewSimpleRenderer(Object object) {
  return std::make_unique<simpleRenderer>(std::move(object));
}

// Compares each dimension on its own: {3, 10}.Max({5, 2}) is {5, 10}.
Size Size::Max(Size o) const {
  return {std::max(Width, o.Width), std::max(Height, o.Height)};
}

Color Transparent() {
  return QColor(0, 0, 0, 0);
}

ResourcePtr NewStaticResource(std::string name, std::string_view content) {
  return std::make_shared<const Resource>(
      std::move(name), QByteArray(content.data(), static_cast<qsizetype>(content.size())));
}

std::string String(TextAlign a) {
  switch (a) {
    case TextAlign::Leading:
      return "Leading";
    case TextAlign::Center:
      return "Center";
    case TextAlign::Trailing:
      return "Trailing";
  }
  return "TextAlign(" + std::to_string(static_cast<int>(a)) + ")";
}

void CanvasObject::Paint(QPainter&, Position) {
}

Object NewSpacer() {
  return std::make_shared<Spacer>();
}

// Destroy runs only when a renderer was ever created.
BaseWidget::~BaseWidget() {
  if (renderer_) {
    renderer_->Destroy();
  }
}

// Refreshing before laying out lets the objects take the widget's current fields before they are
// placed; a widget never resized is laid out at 0 × 0.
WidgetRenderer& BaseWidget::Renderer() {
  if (!renderer_) {
    renderer_ = CreateRenderer();
    renderer_->Refresh();
    renderer_->Layout(size_);
  }
  return *renderer_;
}

void BaseWidget::Resize(Size s) {
  if (s == size_) {
    return;
  }
  size_ = s;
  // Creates the renderer if this is the first use.
  Renderer().Layout(size_);
}

// Only a change from hidden refreshes; Hide never does.
void BaseWidget::Show() {
  if (!hidden_) {
    return;
  }
  hidden_ = false;
  Refresh();
}

void BaseWidget::Refresh() {
  if (renderer_) {
    renderer_->Refresh();
  }
}

Container::Container(LayoutPtr layout, std::vector<Object> objects)
    : layout_(std::move(layout)), objects_(std::move(objects)) {
  // Nulls are removed here and in SetObjects, and Add skips them, so Refresh and layouts may
  // dereference every child.
  std::erase(objects_, nullptr);
}

void Container::Add(Object o) {
  if (o) {
    objects_.push_back(std::move(o));
  }
  LayoutChildren();
}

void Container::Remove(const Object& o) {
  // Removes every occurrence when the object was added more than once.
  std::erase(objects_, o);
  LayoutChildren();
}

// Unlike Remove, this does not lay out again.
void Container::RemoveAll() {
  objects_.clear();
}

void Container::SetObjects(std::vector<Object> objects) {
  objects_ = std::move(objects);
  std::erase(objects_, nullptr);
  LayoutChildren();
}

Size Container::MinSize() {
  return layout_ ? layout_->MinSize(objects_) : Size{};
}

void Container::Resize(Size s) {
  if (s == size_) {
    return;
  }
  size_ = s;
  LayoutChildren();
}

void Container::LayoutChildren() {
  if (layout_) {
    layout_->Layout(objects_, size_);
  }
}

void Container::Refresh() {
  LayoutChildren();
  for (const Object& o : objects_) {
    o->Refresh();
  }
}

ContainerPtr NewContainer(LayoutPtr layout, std::vector<Object> objects) {
  return std::make_shared<Container>(std::move(layout), std::move(objects));
}

ContainerPtr NewWithoutLayout(std::vector<Object> objects) {
  return std::make_shared<Container>(nullptr, std::move(objects));
}

namespace {

// Calls act on root, then walks its children the same way; a hidden object and everything
// under it are left out.
void walkShown(const Object& root, void (CanvasObject::*act)()) {
  // A hidden object stops the walk there, so nothing below it is laid out or re-themed.
  if (!root || !root->Visible()) {
    return;
  }
  ((*root).*act)();
  // For a widget, asking for children creates its renderer.
  if (const auto* children = root->Children()) {
    for (const Object& child : *children) {
      walkShown(child, act);
    }
  }
}

}  // namespace

void LayoutTree(const Object& root) {
  walkShown(root, &CanvasObject::LayoutChildren);
}

void ApplyThemeToTree(const Object& root) {
  walkShown(root, &CanvasObject::ApplyTheme);
}

}  // namespace toolkit
