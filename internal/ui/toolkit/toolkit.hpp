// The retained-mode widget toolkit the screens are built from.
//
// A screen is a tree of canvas objects: primitives (rectangle, text, image) that paint
// themselves, widgets that hand their drawing to a renderer of primitives, and containers
// that place their children with a layout. Objects are shared: the same object may sit in
// several trees (the bars that every screen shows), and only the tree on the canvas is
// drawn. Everything here belongs to the UI thread; nothing takes a lock.
//
// Sizes and positions are in pixels at scale 1, as 32-bit floats; a position is relative to
// the parent's origin.
#pragma once

#include <QByteArray>
#include <QColor>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace toolkit {

struct Size {
  float Width = 0;
  float Height = 0;

  Size Add(Size o) const { return {Width + o.Width, Height + o.Height}; }
  Size Subtract(Size o) const { return {Width - o.Width, Height - o.Height}; }
  Size Max(Size o) const;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Position {
  float X = 0;
  float Y = 0;

  Position Add(Position o) const { return {X + o.X, Y + o.Y}; }
  friend bool operator==(const Position&, const Position&) = default;
};

// Colours are Qt's; Transparent() is the "no fill" colour.
using Color = QColor;
Color Transparent();

// A named blob: a picture (PNG, JPEG, BMP or SVG) or a font file held by the program.
class Resource {
 public:
  Resource(std::string name, QByteArray content) : name_(std::move(name)), content_(content) {}
  const std::string& Name() const { return name_; }
  const QByteArray& Content() const { return content_; }

 private:
  std::string name_;
  QByteArray content_;
};
using ResourcePtr = std::shared_ptr<const Resource>;

// A resource that copies the given bytes.
ResourcePtr NewStaticResource(std::string name, std::string_view content);

// Text style flags; TabWidth 0 means the default of 4.
struct TextStyle {
  bool Bold = false;
  bool Italic = false;
  bool Monospace = false;
  bool Symbol = false;
  int TabWidth = 0;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Horizontal alignment of a text inside its box.
enum class TextAlign : int { Leading = 0, Center = 1, Trailing = 2 };
std::string String(TextAlign a);

class CanvasObject;
using Object = std::shared_ptr<CanvasObject>;

// Every object of a tree: geometry, minimum size, visibility and refresh.
class CanvasObject {
 public:
  virtual ~CanvasObject() = default;

  // The smallest size the object can be drawn at; layouts never give less on purpose.
  virtual Size MinSize() = 0;
  virtual void Move(Position p) { position_ = p; }
  virtual void Resize(Size s) { size_ = s; }
  Position GetPosition() const { return position_; }
  Size GetSize() const { return size_; }

  virtual void Show() { hidden_ = false; }
  virtual void Hide() { hidden_ = true; }
  bool Visible() const { return !hidden_; }

  // Marks the object for drawing again: widgets bring their renderers up to date and
  // containers lay their children out again. The next render shows the change.
  virtual void Refresh() {}

  // --- For the canvas: walking, laying out and painting the tree. ---
  // The children drawn over this object (none for primitives).
  virtual const std::vector<Object>* Children() { return nullptr; }
  // Places the children in the current size.
  virtual void LayoutChildren() {}
  // Re-applies the theme before a render (widgets refresh their renderers).
  virtual void ApplyTheme() {}
  // Paints the object itself with its top-left corner at origin (absolute).
  virtual void Paint(QPainter& painter, Position origin);
  // Children are clipped to this object's bounds (scrolling lists, entries).
  virtual bool ClipsChildren() const { return false; }

 protected:
  Position position_;
  Size size_;
  bool hidden_ = false;
};

// An invisible object that takes up the space a box layout has left over.
class Spacer final : public CanvasObject {
 public:
  Size MinSize() override { return {}; }
  bool ExpandHorizontal = true;
  bool ExpandVertical = true;
};
Object NewSpacer();

// --- Widget extension contract ---

// Draws a widget: lists its objects, lays them out in a given size, reports the minimum
// size and brings the objects up to date with the widget's fields.
class WidgetRenderer {
 public:
  virtual ~WidgetRenderer() = default;
  virtual void Layout(Size size) = 0;
  virtual Size MinSize() = 0;
  virtual void Refresh() = 0;
  virtual const std::vector<Object>& Objects() = 0;
  // Called once before the renderer goes away.
  virtual void Destroy() {}
};

// Base of every widget. The renderer is created the first time the widget is measured,
// laid out or drawn; afterwards it lives as long as the widget.
class BaseWidget : public CanvasObject {
 public:
  ~BaseWidget() override;

  virtual std::unique_ptr<WidgetRenderer> CreateRenderer() = 0;
  // The renderer, created (then refreshed and laid out) on first use.
  WidgetRenderer& Renderer();
  bool HasRenderer() const { return renderer_ != nullptr; }

  Size MinSize() override { return Renderer().MinSize(); }
  // A new size lays the widget out at once; the same size again does nothing.
  void Resize(Size s) override;
  void Show() override;
  // Refreshes the renderer when there is one (a widget never drawn has nothing to refresh).
  void Refresh() override;

  const std::vector<Object>* Children() override { return &Renderer().Objects(); }
  void LayoutChildren() override { Renderer().Layout(size_); }
  void ApplyTheme() override { Renderer().Refresh(); }

 private:
  std::unique_ptr<WidgetRenderer> renderer_;
};

// The renderer of a widget drawn by one object (usually a container of its parts): the
// object fills the widget and gives it its minimum size; a refresh refreshes the object.
std::unique_ptr<WidgetRenderer> NewSimpleRenderer(Object object);

// --- Layout extension contract ---

// Places a container's objects. Hidden objects are the layout's business: the built-in
// layouts give them no space.
class Layouter {
 public:
  virtual ~Layouter() = default;
  virtual void Layout(const std::vector<Object>& objects, Size size) = 0;
  virtual Size MinSize(const std::vector<Object>& objects) = 0;
};
using LayoutPtr = std::shared_ptr<Layouter>;

// A container holds a layout and a list of objects. Without a layout the objects keep the
// positions and sizes given to them and the minimum size is 0 × 0.
class Container : public CanvasObject {
 public:
  explicit Container(LayoutPtr layout, std::vector<Object> objects = {});

  void Add(Object o);
  void Remove(const Object& o);
  void RemoveAll();
  void SetObjects(std::vector<Object> objects);
  const std::vector<Object>& Objects() const { return objects_; }
  const LayoutPtr& Layout() const { return layout_; }

  Size MinSize() override;
  // A new size lays the objects out at once; the same size again does nothing.
  void Resize(Size s) override;
  // Lays the objects out again and refreshes each of them.
  void Refresh() override;

  const std::vector<Object>* Children() override { return &objects_; }
  void LayoutChildren() override;

 private:
  LayoutPtr layout_;
  std::vector<Object> objects_;
};
using ContainerPtr = std::shared_ptr<Container>;

ContainerPtr NewContainer(LayoutPtr layout, std::vector<Object> objects);
ContainerPtr NewWithoutLayout(std::vector<Object> objects = {});

// Lays out a whole tree top-down: each visible object places its children in its size.
void LayoutTree(const Object& root);
// Re-applies the theme to every visible widget of a tree (refreshes their renderers).
void ApplyThemeToTree(const Object& root);

}  // namespace toolkit
