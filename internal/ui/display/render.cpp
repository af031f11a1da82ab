/*
 * Supplies the LCD's theme, which overrides the fonts and the padding of the toolkit's built-in
 * theme. It also renders a screen's widget tree on a canvas that keeps the tree of the last mode,
 * wraps the captured image for the LCD driver, and builds the debug-log text for a screen or a
 * confirm dialog.
 */
#include "internal/ui/display/render.hpp"

#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/screenparse/screenparse.hpp"

namespace display {

hvTheme::hvTheme(toolkit::ThemeVariant variant)
    : variant_(variant), theme_(toolkit::NewBuiltinTheme()) {
  // The slot index is bold times 2 plus italic, the same formula Font reads back with. So slot 0
  // is regular, 1 italic, 2 bold and 3 bold italic, with bit 2 filling FontResource's first
  // argument and bit 1 its second.
  for (int i = 0; i < 4; ++i) {
    fonts_[static_cast<std::size_t>(i)] =
        screens::ToResource(images::FontResource((i & 2) != 0, (i & 1) != 0));
  }
}

// The variant argument is ignored. The variant fixed at construction is used for every lookup.
toolkit::Color hvTheme::Color(std::string_view name, toolkit::ThemeVariant) const {
  return theme_->Color(name, variant_);
}

toolkit::ResourcePtr hvTheme::Font(toolkit::TextStyle style) const {
  if (style.Monospace) {
    return theme_->Font(style);
  }
  // Monospace is checked first, so a bold or italic monospace style still gets the built-in face.
  return fonts_[static_cast<std::size_t>((style.Bold ? 2 : 0) + (style.Italic ? 1 : 0))];
}

toolkit::ResourcePtr hvTheme::Icon(std::string_view name) const {
  return theme_->Icon(name);
}

float hvTheme::Size(std::string_view name) const {
  return name == toolkit::SizeNamePadding ? 2 : theme_->Size(name);
}

// The 10x10 starting size is replaced by Resize at once. The theme is set before any content is
// put on the canvas.
lcdCanvas::lcdCanvas(toolkit::Size size) : canvas_({10, 10}, true), size_(size) {
  toolkit::SetTheme(std::make_shared<hvTheme>(toolkit::ThemeVariant::Light));
  canvas_.Resize(size_);
  canvas_.SetScale(1.0F);
}

QImage lcdCanvas::getScreenBitmap(tpdisplay::ScreenMode mode, screens::Screener* screen) {
  // The content is swapped only when the mode changes, so repeated captures of one mode repaint
  // the same tree with any changes the screen made to its widgets. A null screen under a new mode
  // returns an empty image and leaves curScreenBitmap_ unchanged, so the next call tries again.
  if (mode != curScreenBitmap_) {
    if (screen == nullptr) {
      return {};
    }
    canvas_.SetContent(screen->Container());
    canvas_.Resize(size_);
    curScreenBitmap_ = mode;
  }
  return canvas_.Capture();
}

halLCD::Image LcdImage(const QImage& image) {
  if (image.isNull()) {
    return {};
  }
  // The stride comes from bytesPerLine, so any row padding in the QImage is carried over. The
  // pixels are borrowed through constBits, not copied.
  return halLCD::Image{.width = image.width(),
                       .height = image.height(),
                       .stride = static_cast<int>(image.bytesPerLine()),
                       .rgba = image.constBits()};
}

std::string ScreenAsObject(std::optional<std::string> dialogMessage, screens::Screener* screen) {
  if (!dialogMessage) {
    return screen != nullptr ? screen->Updater().ScreenAsObject() : std::string();
  }
  // For example, "Reset\nnow?" becomes "Reset now?".
  std::string message = std::move(*dialogMessage);
  for (char& c : message) {
    if (c == '\n') {
      c = ' ';
    }
  }
  screenparse::Screen s;
  s.Dialogue = screenparse::Dialogue{.Message = std::move(message)};
  auto json = screenparse::Encode(s);
  // A failed encode gives an empty string rather than the bare prefix.
  return json ? "ScreenObject: " + *json : std::string();
}

}  // namespace display
