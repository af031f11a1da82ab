// What the LCD shows: the program's theme, the window-less canvas the size of the LCD that
// holds the current screen's widget tree, the render into an RGBA image, and the text that
// describes the screen in the debug log.
//
// UI thread only (the display runs every caller there); nothing here takes a lock.
#pragma once

#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal/hal/halLCD/bgr565.hpp"
#include "internal/ui/display/screens/screener.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "internal/ui/toolkit/canvas.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace display {

// The program's theme: the toolkit's built-in light theme with the Roboto faces and a padding
// of 2, so every screen sits inside a 2-pixel frame of the background colour.
class hvTheme final : public toolkit::Theme {
 public:
  explicit hvTheme(toolkit::ThemeVariant variant = toolkit::ThemeVariant::Light);

  // The built-in theme's colour in the theme's own variant, whatever variant is asked.
  toolkit::Color Color(std::string_view name, toolkit::ThemeVariant variant) const override;
  // Monospace: the built-in face; otherwise Roboto Regular, Bold, Italic or BoldItalic.
  toolkit::ResourcePtr Font(toolkit::TextStyle style) const override;
  toolkit::ResourcePtr Icon(std::string_view name) const override;
  // "padding": 2; any other size is the built-in theme's.
  float Size(std::string_view name) const override;

 private:
  toolkit::ThemeVariant variant_;
  toolkit::ThemePtr theme_;
  std::array<toolkit::ResourcePtr, 4> fonts_;
};

// The canvas with the tree of the mode shown last.
class lcdCanvas {
 public:
  // Makes hvTheme the current theme and builds a padded canvas of the given size.
  explicit lcdCanvas(toolkit::Size size);

  // Renders the screen of mode: its container is put on the canvas only when the mode
  // differs from the one rendered last; every call paints afresh. An empty image when
  // screen is null.
  QImage getScreenBitmap(tpdisplay::ScreenMode mode, screens::Screener* screen);
  // The mode whose tree is on the canvas; -1 before the first render.
  tpdisplay::ScreenMode curScreenBitmap() const { return curScreenBitmap_; }
  toolkit::Size size() const { return size_; }

 private:
  toolkit::Canvas canvas_;
  toolkit::Size size_;
  tpdisplay::ScreenMode curScreenBitmap_ = static_cast<tpdisplay::ScreenMode>(-1);
};

// An RGBA8888 image as the LCD driver takes it; valid while the image lives.
halLCD::Image LcdImage(const QImage& image);

// The description of the screen for the debug log: while a confirm dialog shows, the
// dialog's message (line breaks as blanks) as the only member "Dialogue"; otherwise the
// screen's own description. Empty when the dialog's description cannot be encoded.
std::string ScreenAsObject(std::optional<std::string> dialogMessage, screens::Screener* screen);

}  // namespace display
