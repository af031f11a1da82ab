/*
 * Paints the toolkit's drawable leaves: filled and stroked rectangles, single-line text and
 * images, each at its own size_ from the origin it is handed. Image decodes its resource when the
 * resource is set, into either an SVG renderer or a premultiplied bitmap, and keeps its natural
 * size. Image's Paint then places that size in the box by fill mode. For SVG it rasterises at the
 * device pixel size and reuses that raster until the size changes.
 */
#include "internal/ui/toolkit/primitives.hpp"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

#include "internal/ui/toolkit/theme.hpp"

namespace toolkit {

namespace {

// The extension decides first, ignoring case; an unknown or missing extension falls back to
// sniffing the content.
bool looksLikeSvg(const Resource& r) {
  const std::string& name = r.Name();
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "svg") {
      return true;
    }
    if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "bmp") {
      return false;
    }
  }
  // Sniffs the first 256 bytes without surrounding whitespace; an XML prolog only counts when <svg
  // appears anywhere in the whole content.
  const QByteArray head = r.Content().left(256).trimmed();
  return head.startsWith("<svg") || (head.startsWith("<?xml") && r.Content().contains("<svg"));
}

// The rectangle a picture of natural size takes in a box of size, by fill mode.
QRectF placeImage(ImageFill fill, Size natural, Position origin, Size box) {
  const QRectF whole(origin.X, origin.Y, box.Width, box.Height);
  // Stretch fills the box, and so does any mode when the natural size has no area, which also
  // keeps the ratios below from dividing by zero.
  if (fill == ImageFill::Stretch || natural.Width <= 0 || natural.Height <= 0) {
    return whole;
  }
  float w = natural.Width;
  float h = natural.Height;
  // Contain scales by the tighter ratio: 200 x 100 in a 100 x 100 box scales by 0.5 to 100 x 50,
  // centred at y offset 25; Original keeps the natural size, centred, and may overhang the box.
  if (fill == ImageFill::Contain) {
    const float scale = std::min(box.Width / natural.Width, box.Height / natural.Height);
    w = natural.Width * scale;
    h = natural.Height * scale;
  }
  return QRectF(origin.X + (box.Width - w) / 2, origin.Y + (box.Height - h) / 2, w, h);
}

}  // namespace

void Rectangle::Paint(QPainter& painter, Position origin) {
  const QRectF r(origin.X, origin.Y, size_.Width, size_.Height);
  if (r.isEmpty()) {
    return;
  }
  if (FillColor.alpha() > 0) {
    painter.fillRect(r, FillColor);
  }
  if (StrokeWidth > 0 && StrokeColor.alpha() > 0) {
    // The pen is centred on the path, so insetting by half the width keeps the whole stroke inside
    // the rectangle: a 2-wide stroke on a 10 x 10 box strokes an 8 x 8 path.
    const qreal half = StrokeWidth / 2.0;
    QPen pen(StrokeColor);
    pen.setWidthF(StrokeWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(half, half, -half, -half));
  }
}

std::shared_ptr<Rectangle> NewRectangle(Color fill) {
  return std::make_shared<Rectangle>(fill);
}

Size Text::MinSize() {
  return MeasureText(Content, TextSize, Style);
}

void Text::Paint(QPainter& painter, Position origin) {
  // Empty text or a fully transparent colour draws nothing.
  if (Content.empty() || TextColor.alpha() == 0) {
    return;
  }
  int flags = Qt::AlignTop | Qt::TextSingleLine;
  switch (Alignment) {
    case TextAlign::Center:
      flags |= Qt::AlignHCenter;
      break;
    case TextAlign::Trailing:
      flags |= Qt::AlignRight;
      break;
    default:
      flags |= Qt::AlignLeft;
      break;
  }
  painter.setFont(FontFor(TextSize, Style));
  painter.setPen(TextColor);
  // A box narrower than the text still shows the text from its aligned edge.
  const QRectF box(origin.X, origin.Y, size_.Width, std::max(size_.Height, 1.0f));
  // Because the height is at least 1, text laid out with zero height is still drawn, top-aligned.
  painter.drawText(box, flags | Qt::TextDontClip, QString::fromStdString(Content));
}

std::shared_ptr<Text> NewText(std::string content, Color color) {
  auto t = std::make_shared<Text>(std::move(content), color);
  return t;
}

std::string String(ImageFill f) {
  switch (f) {
    case ImageFill::Stretch:
      return "Stretch";
    case ImageFill::Contain:
      return "Contain";
    case ImageFill::Original:
      return "Original";
  }
  // Reached only for values outside the named enumerators, which are printed by number.
  return "ImageFill(" + std::to_string(static_cast<int>(f)) + ")";
}

Image::Image(ResourcePtr resource) : resource_(std::move(resource)) {
  decode();
}

Image::~Image() = default;

void Image::SetResource(ResourcePtr resource) {
  // The same resource pointer keeps the decoded state and the SVG raster cache.
  if (resource == resource_) {
    return;
  }
  resource_ = std::move(resource);
  decode();
}

void Image::decode() {
  // Every cached result is cleared first, so a null or undecodable resource leaves no natural size
  // and Paint draws nothing.
  svg_.reset();
  bitmap_ = QImage();
  natural_.reset();
  raster_ = QImage();
  if (!resource_) {
    return;
  }
  if (looksLikeSvg(*resource_)) {
    auto svg = std::make_unique<QSvgRenderer>(resource_->Content());
    // An SVG that fails to parse is not retried as a bitmap; a valid one takes its natural size
    // from its view box.
    if (svg->isValid()) {
      const QRectF box = svg->viewBoxF();
      natural_ = Size{static_cast<float>(box.width()), static_cast<float>(box.height())};
      svg_ = std::move(svg);
    }
    return;
  }
  if (bitmap_.loadFromData(resource_->Content())) {
    // Converted once here to premultiplied ARGB, the format Canvas paints into.
    bitmap_ = bitmap_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    natural_ = Size{static_cast<float>(bitmap_.width()), static_cast<float>(bitmap_.height())};
  }
}

std::optional<Size> Image::NaturalSize() const {
  return natural_;
}

Size Image::MinSize() {
  // A minimum set with either side positive wins; otherwise only Original with a decoded picture
  // asks for the natural size, and the other fills return min_ as it is.
  if (min_.Width > 0 || min_.Height > 0) {
    return min_;
  }
  if (Fill == ImageFill::Original && natural_) {
    return *natural_;
  }
  return min_;
}

void Image::Paint(QPainter& painter, Position origin) {
  if (!natural_ || size_.Width <= 0 || size_.Height <= 0) {
    return;
  }
  const QRectF target = placeImage(Fill, *natural_, origin, size_);
  if (target.isEmpty()) {
    return;
  }
  if (!svg_) {
    painter.drawImage(target, bitmap_);
    return;
  }
  // The SVG is drawn once per pixel size and then copied.
  const QTransform& t = painter.worldTransform();
  // The target is scaled by the painter's horizontal and vertical scale factors and rounded up: a
  // 10.2-wide target at scale 2 needs 21 pixels.
  const QSize pixels(static_cast<int>(std::ceil(target.width() * t.m11())),
                     static_cast<int>(std::ceil(target.height() * t.m22())));
  if (pixels.isEmpty()) {
    return;
  }
  // Re-rendered only when the pixel size changes; decode empties raster_, so a new resource is
  // always re-rendered.
  if (raster_.size() != pixels) {
    raster_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    raster_.fill(Qt::transparent);
    QPainter p(&raster_);
    p.setRenderHint(QPainter::Antialiasing);
    svg_->render(&p, QRectF(0, 0, pixels.width(), pixels.height()));
  }
  // drawImage maps the raster onto the target, which under the painter's scale comes to about one
  // raster pixel per device pixel.
  painter.drawImage(target, raster_);
}

std::shared_ptr<Image> NewImageFromResource(ResourcePtr resource) {
  return std::make_shared<Image>(std::move(resource));
}

}  // namespace toolkit
