// The theme: colours, fonts, icons and sizes by name, held in process-wide settings that
// every widget reads when it is drawn; text measurement with the theme's fonts.
#pragma once

#include <QFont>

#include <memory>
#include <string_view>

#include "internal/ui/toolkit/toolkit.hpp"

namespace toolkit {

enum class ThemeVariant : int { Dark = 0, Light = 1 };
std::string String(ThemeVariant v);

// Colour names.
inline constexpr std::string_view ColorNameBackground = "background";
inline constexpr std::string_view ColorNameForeground = "foreground";
inline constexpr std::string_view ColorNamePrimary = "primary";
inline constexpr std::string_view ColorNameButton = "button";
inline constexpr std::string_view ColorNameDisabled = "disabled";
inline constexpr std::string_view ColorNameError = "error";
inline constexpr std::string_view ColorNameFocus = "focus";
inline constexpr std::string_view ColorNameHover = "hover";
inline constexpr std::string_view ColorNameInputBackground = "inputBackground";
inline constexpr std::string_view ColorNameInputBorder = "inputBorder";
inline constexpr std::string_view ColorNamePlaceHolder = "placeholder";
inline constexpr std::string_view ColorNameScrollBar = "scrollBar";
inline constexpr std::string_view ColorNameSelection = "selection";
inline constexpr std::string_view ColorNameSeparator = "separator";
inline constexpr std::string_view ColorNameShadow = "shadow";
inline constexpr std::string_view ColorNameSuccess = "success";
inline constexpr std::string_view ColorNameWarning = "warning";

// Size names.
inline constexpr std::string_view SizeNamePadding = "padding";
inline constexpr std::string_view SizeNameInnerPadding = "innerPadding";
inline constexpr std::string_view SizeNameText = "text";
inline constexpr std::string_view SizeNameInlineIcon = "iconInline";
inline constexpr std::string_view SizeNameScrollBar = "scrollBar";
inline constexpr std::string_view SizeNameSeparatorThickness = "separator";
inline constexpr std::string_view SizeNameInputBorder = "inputBorder";

// Icon names of the built-in theme.
inline constexpr std::string_view IconNameWarning = "warning";
inline constexpr std::string_view IconNameArrowUp = "arrowUp";
inline constexpr std::string_view IconNameArrowDown = "arrowDown";

// What a theme answers. The program installs its own (which may ask the built-in one).
class Theme {
 public:
  virtual ~Theme() = default;
  virtual toolkit::Color Color(std::string_view name, ThemeVariant variant) const = 0;
  // A TrueType font file for the style; none gives the system's default sans-serif face.
  virtual ResourcePtr Font(TextStyle style) const = 0;
  // An icon picture by name; none when the theme has no such icon.
  virtual ResourcePtr Icon(std::string_view name) const = 0;
  virtual float Size(std::string_view name) const = 0;
};
using ThemePtr = std::shared_ptr<const Theme>;

// The toolkit's own theme: a light and a dark palette, the system sans-serif face, the
// icons "warning", "arrowUp" and "arrowDown", padding 4 and text size 14.
ThemePtr NewBuiltinTheme();

// The toolkit's named primary colours ("red", "orange", "yellow", "green", "blue",
// "purple", "brown", "gray"); an unknown name gives the "blue".
toolkit::Color PrimaryColorNamed(std::string_view name);

// Process-wide settings (UI thread). Until a theme is set the built-in one is current.
void SetTheme(ThemePtr theme);
const Theme& CurrentTheme();
// The variant asked of the theme: always the light one.
ThemeVariant CurrentVariant();

// Shorthands through the current theme and variant.
toolkit::Color ThemeColor(std::string_view name);
float ThemeSize(std::string_view name);
ResourcePtr ThemeIcon(std::string_view name);
float Padding();
float InnerPadding();
float TextSize();
float InlineIconSize();

// Text is set in points at 78 dots per inch (size 14 is about 15 pixels high); the canvas
// and the measurement use the same resolution, so measured and painted text agree.
inline constexpr double kTextDpi = 78.0;

// The Qt font for a size and style, from the current theme's font files.
QFont FontFor(float size, TextStyle style);

// The width and height of one line of text at a size and style. An empty text is 0 wide
// and one line high. Measurements are kept until the theme changes (SetTheme), so a screen
// laid out every second does not shape its texts again.
toolkit::Size MeasureText(std::string_view text, float size, TextStyle style);

}  // namespace toolkit
