// The window-less canvas: one content object (and an overlay stack over it) drawn by
// Qt's software painter into an RGBA image, with no window system or GPU.
#pragma once

#include <QImage>

#include <vector>

#include "internal/ui/toolkit/toolkit.hpp"

namespace toolkit {

class Canvas {
 public:
  // A padded canvas lays its content out at the theme's padding from every edge.
  explicit Canvas(Size size = {10, 10}, bool padded = true);

  void SetContent(Object content);
  const Object& Content() const { return content_; }
  void Resize(Size size);
  Size GetSize() const { return size_; }
  // Pixels per unit; the image is the size times the scale.
  void SetScale(float scale);
  float Scale() const { return scale_; }
  void SetPadded(bool padded) { padded_ = padded; }
  bool Padded() const { return padded_; }

  // Overlays are drawn over the content, each over the whole canvas, the last on top.
  void AddOverlay(Object overlay);
  void RemoveOverlay(const Object& overlay);
  const std::vector<Object>& Overlays() const { return overlays_; }

  // Renders: runs the Qt events posted to this thread, re-applies the theme to the tree
  // (every widget refreshes, lists update the rows in view), lays the tree out, fills the
  // whole image with the theme's background colour and paints the tree over it. The image
  // is Format_RGBA8888 of the canvas size times the scale.
  QImage Capture();

 private:
  Size size_;
  bool padded_;
  float scale_ = 1;
  Object content_;
  std::vector<Object> overlays_;
};

// Paints a laid-out tree with its parent's origin at origin (for tests and the canvas).
void PaintTree(QPainter& painter, const Object& root, Position origin);

}  // namespace toolkit
