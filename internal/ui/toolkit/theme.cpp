/*
 * Answers the toolkit's theme questions and measures text. A built-in theme serves colours, sizes
 * and three SVG icons from fixed tables, and a single settings record holds the installed theme,
 * that built-in fallback and a cache of text measurements. FontFor turns a size and style into a
 * QFont through the current theme's font files, registering each file with Qt once. MeasureText
 * sizes a line with that font on a 1×1 image set to kTextDpi, and SetTheme empties the cache so no
 * measurement outlives the fonts it was made with.
 */
#include "internal/ui/toolkit/theme.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QString>

#include <map>
#include <unordered_map>

namespace toolkit {

namespace {

// Dots per metre for kTextDpi: QImage keeps a whole number.
int dotsPerMeter() {
  // 78 / 0.0254 is about 3070.87; adding 0.5 before truncating rounds it to 3071.
  return static_cast<int>(kTextDpi / 0.0254 + 0.5);
}

struct Palette {
  std::string_view name;
  QRgb light;
  QRgb dark;
};

constexpr Palette kPalette[] = {
    {ColorNameBackground, 0xFFFFFFFF, 0xFF161616},
    {ColorNameForeground, 0xFF212121, 0xFFF2F2F2},
    {ColorNamePrimary, 0xFF2979FF, 0xFF2979FF},
    {ColorNameButton, 0xFFF5F5F5, 0xFF282828},
    {ColorNameDisabled, 0xFFAAAAAA, 0xFF575757},
    {ColorNameError, 0xFFF44336, 0xFFF44336},
    {ColorNameFocus, 0x7F2979FF, 0x7F2979FF},
    {ColorNameHover, 0x0F000000, 0x0FFFFFFF},
    {ColorNameInputBackground, 0xFFF3F3F3, 0xFF202020},
    {ColorNameInputBorder, 0xFFBDBDBD, 0xFF393939},
    {ColorNamePlaceHolder, 0xFF888888, 0xFFB2B2B2},
    {ColorNameScrollBar, 0x99000000, 0x99FFFFFF},
    {ColorNameSelection, 0x402979FF, 0x402979FF},
    {ColorNameSeparator, 0xFFE3E3E3, 0xFF000000},
    {ColorNameShadow, 0x33000000, 0x66000000},
    {ColorNameSuccess, 0xFF43A047, 0xFF43A047},
    {ColorNameWarning, 0xFFFF9800, 0xFFFF9800},
};

struct Primary {
  std::string_view name;
  QRgb rgb;
};

constexpr Primary kPrimaries[] = {
    {"red", 0xFFF44336},  {"orange", 0xFFFF9800}, {"yellow", 0xFFFFEB3B}, {"green", 0xFF8BC34A},
    {"blue", 0xFF2196F3}, {"purple", 0xFF9C27B0}, {"brown", 0xFF795548},  {"gray", 0xFF9E9E9E},
};

constexpr std::string_view kWarningSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)"
    R"(<path d="M12 2 L23 21 H1 Z" fill="#FF9800"/>)"
    R"(<rect x="11" y="8" width="2" height="7" fill="#FFFFFF"/>)"
    R"(<rect x="11" y="17" width="2" height="2" fill="#FFFFFF"/></svg>)";
constexpr std::string_view kArrowUpSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)"
    R"(<path d="M4 16 L12 7 L20 16 Z" fill="#212121"/></svg>)";
constexpr std::string_view kArrowDownSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)"
    R"(<path d="M4 8 L12 17 L20 8 Z" fill="#212121"/></svg>)";

class builtinTheme final : public Theme {
 public:
  builtinTheme()
      : icons_{
            {std::string(IconNameWarning), NewStaticResource("warning.svg", kWarningSvg)},
            {std::string(IconNameArrowUp), NewStaticResource("arrowUp.svg", kArrowUpSvg)},
            {std::string(IconNameArrowDown), NewStaticResource("arrowDown.svg", kArrowDownSvg)}} {}

  // The palette is searched first, then the primary colour names, so a name in both would take its
  // palette colour; a name in neither is transparent.
  toolkit::Color Color(std::string_view name, ThemeVariant variant) const override {
    for (const Palette& p : kPalette) {
      if (p.name == name) {
        return QColor::fromRgba(variant == ThemeVariant::Light ? p.light : p.dark);
      }
    }
    for (const Primary& p : kPrimaries) {
      if (p.name == name) {
        return QColor::fromRgba(p.rgb);
      }
    }
    return Transparent();
  }

  // No font file for any style, so FontFor falls back to the system sans-serif face.
  ResourcePtr Font(TextStyle) const override { return nullptr; }

  // The map's transparent comparator lets find take the string_view without building a
  // std::string.
  ResourcePtr Icon(std::string_view name) const override {
    const auto it = icons_.find(name);
    return it == icons_.end() ? nullptr : it->second;
  }

  // Any name not listed here measures 0.
  float Size(std::string_view name) const override {
    if (name == SizeNamePadding) return 4;
    if (name == SizeNameInnerPadding) return 8;
    if (name == SizeNameText) return 14;
    if (name == SizeNameInlineIcon) return 20;
    if (name == SizeNameScrollBar) return 16;
    if (name == SizeNameSeparatorThickness) return 1;
    if (name == SizeNameInputBorder) return 2;
    return 0;
  }

 private:
  std::map<std::string, ResourcePtr, std::less<>> icons_;
};

// One measured line of text: the same text, size and style measure the same until the
// theme changes.
struct measureKey {
  std::string text;
  float size = 0;
  TextStyle style;
  friend bool operator==(const measureKey&, const measureKey&) = default;
};
// Must hash exactly the fields operator== compares. The four style flags are packed into one small
// number first; Bold with Monospace gives 1 | 4 = 5.
struct measureKeyHash {
  std::size_t operator()(const measureKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<float>{}(k.size));
    mix((k.style.Bold ? 1U : 0U) | (k.style.Italic ? 2U : 0U) | (k.style.Monospace ? 4U : 0U) |
        (k.style.Symbol ? 8U : 0U));
    mix(static_cast<std::size_t>(k.style.TabWidth));
    return h;
  }
};
// Enough for every text of every screen; a text that changes every second (a clock, a
// value) adds entries, so the cache starts afresh when it is full.
constexpr std::size_t kMeasureCacheSize = 4096;

struct Settings {
  ThemePtr theme;
  ThemePtr builtin;
  std::unordered_map<measureKey, toolkit::Size, measureKeyHash> measured;
};

// The built-in theme is made on first use, so CurrentTheme always has a theme to return, even
// before SetTheme.
Settings& settings() {
  static Settings s;
  if (!s.builtin) {
    s.builtin = NewBuiltinTheme();
  }
  return s;
}

// Font files are registered with Qt once each; the family name is remembered per resource.
QString familyOf(const ResourcePtr& font) {
  // Keyed by the resource's address; the stored ResourcePtr keeps that resource alive, so its
  // address cannot be reused by another resource while the entry stands.
  static std::unordered_map<const Resource*, std::pair<ResourcePtr, QString>> families;
  if (!font) {
    return {};
  }
  const auto it = families.find(font.get());
  if (it != families.end()) {
    return it->second.second;
  }
  QString family;
  // A failed registration still leaves an empty family in the cache, so a bad file is not
  // registered again and FontFor uses sans-serif for it each time.
  const int id = QFontDatabase::addApplicationFontFromData(font->Content());
  if (id >= 0) {
    const QStringList names = QFontDatabase::applicationFontFamilies(id);
    if (!names.isEmpty()) {
      family = names.front();
    }
  }
  families.emplace(font.get(), std::make_pair(font, family));  // keeps the resource alive
  return family;
}

// QFontMetricsF takes its resolution from this device, which is what makes measurement use
// kTextDpi.
const QImage& measureDevice() {
  static const QImage device = [] {
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(dotsPerMeter());
    img.setDotsPerMeterY(dotsPerMeter());
    return img;
  }();
  return device;
}

}  // namespace

std::string String(ThemeVariant v) {
  switch (v) {
    case ThemeVariant::Dark:
      return "Dark";
    case ThemeVariant::Light:
      return "Light";
  }
  // A value outside the enum still prints, e.g. ThemeVariant(5).
  return "ThemeVariant(" + std::to_string(static_cast<int>(v)) + ")";
}

ThemePtr NewBuiltinTheme() {
  return std::make_shared<builtinTheme>();
}

toolkit::Color PrimaryColorNamed(std::string_view name) {
  for (const Primary& p : kPrimaries) {
    if (p.name == name) {
      return QColor::fromRgba(p.rgb);
    }
  }
  // "blue" is in kPrimaries, so this recursion ends after one more call.
  return PrimaryColorNamed("blue");
}

// Passing nullptr makes the built-in theme current again.
void SetTheme(ThemePtr theme) {
  Settings& s = settings();
  s.theme = std::move(theme);
  s.measured.clear();  // other fonts measure differently
}

const Theme& CurrentTheme() {
  Settings& s = settings();
  return s.theme ? *s.theme : *s.builtin;
}

ThemeVariant CurrentVariant() {
  return ThemeVariant::Light;
}

toolkit::Color ThemeColor(std::string_view name) {
  return CurrentTheme().Color(name, CurrentVariant());
}

float ThemeSize(std::string_view name) {
  return CurrentTheme().Size(name);
}

ResourcePtr ThemeIcon(std::string_view name) {
  return CurrentTheme().Icon(name);
}

float Padding() {
  return ThemeSize(SizeNamePadding);
}

float InnerPadding() {
  return ThemeSize(SizeNameInnerPadding);
}

float TextSize() {
  return ThemeSize(SizeNameText);
}

float InlineIconSize() {
  return ThemeSize(SizeNameInlineIcon);
}

QFont FontFor(float size, TextStyle style) {
  QFont font;
  // Monospace text never uses the theme's font files.
  if (style.Monospace) {
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
  } else {
    const QString family = familyOf(CurrentTheme().Font(style));
    if (!family.isEmpty()) {
      font.setFamily(family);
    } else {
      font.setFamily(QStringLiteral("sans-serif"));
      font.setStyleHint(QFont::SansSerif);
    }
  }
  font.setBold(style.Bold);
  font.setItalic(style.Italic);
  // A size of zero or less becomes 1 point, since Qt takes only positive point sizes.
  font.setPointSizeF(size > 0 ? size : 1);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

toolkit::Size MeasureText(std::string_view text, float size, TextStyle style) {
  auto& cache = settings().measured;
  // The key owns a copy of the text, because the caller's view may not outlive the cache entry.
  measureKey key{std::string(text), size, style};
  if (auto it = cache.find(key); it != cache.end()) {
    return it->second;
  }
  const QFontMetricsF metrics(FontFor(size, style), &measureDevice());
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // The height comes from the font alone, whatever the text, so an empty text is 0 wide and one
  // line high.
  const toolkit::Size measured{static_cast<float>(metrics.horizontalAdvance(s)),
                               static_cast<float>(metrics.height())};
  // When the cache is full it is emptied whole, then the new entry goes in: at 4096 entries the
  // next miss leaves it with 1.
  if (cache.size() >= kMeasureCacheSize) {
    cache.clear();
  }
  cache.emplace(std::move(key), measured);
  return measured;
}

}  // namespace toolkit
