/*
 * Renders a toolkit object tree without a window. Capture themes and lays out the content and each
 * overlay over the same padded area, then paints them into a fresh image in order, so overlays
 * land over the content and later overlays over earlier ones. PaintTree walks the tree
 * depth-first, offsetting each child by its parent's absolute position and clipping children when
 * the parent asks. Size, padding and scale are only stored until the next Capture uses them.
 */
#include "internal/ui/toolkit/canvas.hpp"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "internal/ui/toolkit/theme.hpp"

namespace toolkit {

Canvas::Canvas(Size size, bool padded) : size_(size), padded_(padded) {
}

void Canvas::SetContent(Object content) {
  content_ = std::move(content);
}

void Canvas::Resize(Size size) {
  size_ = size;
}

void Canvas::SetScale(float scale) {
  // Zero or negative scales fall back to 1.
  scale_ = scale > 0 ? scale : 1;
}

void Canvas::AddOverlay(Object overlay) {
  if (overlay) {
    overlays_.push_back(std::move(overlay));
  }
}

void Canvas::RemoveOverlay(const Object& overlay) {
  std::erase(overlays_, overlay);
}

void PaintTree(QPainter& painter, const Object& root, Position origin) {
  if (!root || !root->Visible()) {
    return;
  }
  const Position at = origin.Add(root->GetPosition());
  root->Paint(painter, at);
  const auto* children = root->Children();
  if (!children || children->empty()) {
    return;
  }
  const bool clip = root->ClipsChildren();
  // The clip is intersected with any clip an ancestor set, and save/restore keeps it from reaching
  // the siblings painted after this subtree.
  if (clip) {
    painter.save();
    const Size s = root->GetSize();
    painter.setClipRect(QRectF(at.X, at.Y, s.Width, s.Height), Qt::IntersectClip);
  }
  for (const Object& child : *children) {
    PaintTree(painter, child, at);
  }
  if (clip) {
    painter.restore();
  }
}

QImage Canvas::Capture() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::sendPostedEvents();
  }
  const float pad = padded_ ? Padding() : 0;
  // Without content only the overlays are themed and laid out; PaintTree ignores the null content.
  if (content_) {
    ApplyThemeToTree(content_);
    content_->Move({pad, pad});
    content_->Resize({size_.Width - 2 * pad, size_.Height - 2 * pad});
    LayoutTree(content_);
  }
  // Each overlay gets the same padded area as the content and is laid out on its own.
  for (const Object& overlay : overlays_) {
    ApplyThemeToTree(overlay);
    overlay->Move({pad, pad});
    overlay->Resize({size_.Width - 2 * pad, size_.Height - 2 * pad});
    LayoutTree(overlay);
  }

  // A 100 x 50 canvas at scale 1.5 gives a 150 x 75 image; rounding never gives less than 1 pixel.
  const int w = std::max(1, static_cast<int>(std::lround(size_.Width * scale_)));
  const int h = std::max(1, static_cast<int>(std::lround(size_.Height * scale_)));
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // Dots per inch converted to dots per metre at 0.0254 m per inch, rounded to the nearest
  // integer.
  const int dpm = static_cast<int>(kTextDpi / 0.0254 + 0.5);
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  image.fill(ThemeColor(ColorNameBackground));
  {
    // The painter's block closes before the conversion below, so painting on the image has ended
    // by then.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (scale_ != 1) {
      painter.scale(scale_, scale_);
    }
    PaintTree(painter, content_, {});
    for (const Object& overlay : overlays_) {
      PaintTree(painter, overlay, {});
    }
  }
  return image.convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace toolkit
