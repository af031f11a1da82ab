// The primitives that paint: rectangle, text and image. Their fields are plain; change
// them and refresh (or just render again).
#pragma once

#include <QImage>

#include <memory>
#include <optional>
#include <string>

#include "internal/ui/toolkit/theme.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

class QSvgRenderer;

namespace toolkit {

// A filled rectangle with an optional border drawn inside its bounds.
class Rectangle final : public CanvasObject {
 public:
  explicit Rectangle(Color fill = Transparent()) : FillColor(fill) {}

  Color FillColor;
  Color StrokeColor = Transparent();
  float StrokeWidth = 0;

  void SetMinSize(Size s) { min_ = s; }
  Size MinSize() override { return min_; }
  void Paint(QPainter& painter, Position origin) override;

 private:
  Size min_;
};
std::shared_ptr<Rectangle> NewRectangle(Color fill);

// One line of text at the top of its box, aligned horizontally inside it. Its minimum
// size is the measured text.
class Text final : public CanvasObject {
 public:
  Text(std::string content, Color color)
      : Content(std::move(content)), TextColor(color), TextSize(toolkit::TextSize()) {}

  std::string Content;
  Color TextColor;
  TextAlign Alignment = TextAlign::Leading;
  float TextSize;  // the theme's text size when created
  TextStyle Style;

  Size MinSize() override;
  void Paint(QPainter& painter, Position origin) override;
};
std::shared_ptr<Text> NewText(std::string content, Color color);

// How an image uses its box.
enum class ImageFill : int {
  Stretch = 0,   // fills the box, aspect ratio lost
  Contain = 1,   // as large as fits, aspect ratio kept, centred
  Original = 2,  // natural size, centred; the natural size is also the minimum size
};
std::string String(ImageFill f);

// A picture from a resource: SVG (by the ".svg" extension of its name or an SVG document
// as content) or a bitmap Qt can decode (PNG, JPEG, BMP). The decoded picture and its
// last rasterisation are kept, so drawing the same picture at the same size is a copy.
class Image final : public CanvasObject {
 public:
  explicit Image(ResourcePtr resource);
  ~Image() override;

  ImageFill Fill = ImageFill::Contain;

  void SetResource(ResourcePtr resource);
  const ResourcePtr& GetResource() const { return resource_; }
  // The picture's own size: an SVG's view box, a bitmap's pixels. None when there is no
  // resource or it cannot be read.
  std::optional<Size> NaturalSize() const;

  void SetMinSize(Size s) { min_ = s; }
  Size MinSize() override;
  void Paint(QPainter& painter, Position origin) override;

 private:
  void decode();

  ResourcePtr resource_;
  Size min_;
  std::unique_ptr<QSvgRenderer> svg_;
  QImage bitmap_;
  std::optional<Size> natural_;
  QImage raster_;  // the SVG drawn at the size last painted
};
std::shared_ptr<Image> NewImageFromResource(ResourcePtr resource);

}  // namespace toolkit
