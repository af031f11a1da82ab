/*
 * Gives screens the pictures and fonts held in the Qt resource tree. An icon number goes through a
 * fixed table to a file name. Those files are read once into a cache that GetIcon and GetIconImage
 * search, and both fall back on the toolkit theme's warning icon. NaturalSize measures a picture,
 * by its view box for names ending in .svg and by decoding for anything else, and ImageOf turns
 * that into a minimum size or into the warning picture. GetResource reads any plain file name
 * without caching, and RegisterFonts adds the four Roboto faces to Qt's font database once per
 * process, under a lock.
 */
#include "internal/ui/display/screens/images/images.hpp"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "internal/ui/toolkit/theme.hpp"

namespace images {

namespace {

// Where the build puts the files in the Qt resource tree (see CMakeLists.txt).
constexpr std::string_view kPicturePrefix = ":/kestle/images/";
constexpr std::string_view kFontPrefix = ":/kestle/fonts/";

QString resourcePath(std::string_view prefix, std::string_view name) {
  std::string path(prefix);
  path += name;
  return QString::fromStdString(path);
}

// The compiled-in file, or nothing when the build holds no file of that name.
std::optional<Resource> readFile(std::string_view prefix, std::string_view name) {
  QFile file(resourcePath(prefix, name));
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  // The resource keeps only the bare file name, without the prefix, so it matches the icon table's
  // names.
  return Resource{std::string(name), file.readAll()};
}

const std::map<IconID, std::string>& iconTable() {
  // Several numbers share a file (CalibrationPass with UpgradePass, CalibrationFail with
  // UpgradeFail, Blank2 with Blank). Each of these numbers still gets its own entry naming that
  // file.
  static const std::map<IconID, std::string> table = [] {
    const std::pair<IconID, const char*> entries[] = {
        {IconID::Splash, "splash.png"},
        {IconID::LogEnabled, "logEnabled.svg"},
        {IconID::WarningWhite, "warningwhite.svg"},
        {IconID::WarningRed, "warningred.svg"},
        {IconID::Info, "info.svg"},
        {IconID::Upgrading, "upgrading.svg"},
        {IconID::UpgradePass, "upgradePass.svg"},
        {IconID::UpgradeFail, "upgradeFail.svg"},
        {IconID::CalibrationPass, "upgradePass.svg"},
        {IconID::CalibrationFail, "upgradeFail.svg"},
        {IconID::USB, "usb.svg"},
        {IconID::SensWarmup, "sensWarmup.svg"},
        {IconID::SensWarmupAQI, "sensWarmup_aqi.svg"},
        {IconID::SensWarmupAQIWhite, "sensWarmup_aqi_white.svg"},
        {IconID::SensCalibrate, "sensCalibrate.svg"},
        {IconID::SensCalibrateAQI, "sensCalibrate_aqi.svg"},
        {IconID::SensCalibrateAQIWhite, "sensCalibrate_aqi_white.svg"},
        {IconID::SensAging, "sensAging.svg"},
        {IconID::SensAgingAQI, "sensAging_aqi.svg"},
        {IconID::SensAgingAQIWhite, "sensAging_aqi_white.svg"},
        {IconID::Bell, "bell.svg"},
        {IconID::BellSilenced, "bellSilenced.svg"},
        {IconID::BellWhite, "bellWhite.svg"},
        {IconID::Blank, "blank.svg"},
        {IconID::Blank2, "blank.svg"},
        {IconID::Tick, "tick.svg"},
    };
    std::map<IconID, std::string> t;
    for (const auto& [id, name] : entries) {
      t.emplace(id, name);
    }
    return t;
  }();
  return table;
}

// Every icon's file, read once.
const std::map<IconID, Resource>& iconResources() {
  static const std::map<IconID, Resource> resources = [] {
    std::map<IconID, Resource> r;
    for (const auto& [id, name] : iconTable()) {
      // A number whose file is absent from the build is left out of the cache, so GetIcon and
      // GetIconImage give the warning picture for it.
      if (auto file = readFile(kPicturePrefix, name)) {
        r.emplace(id, std::move(*file));
      }
    }
    return r;
  }();
  return resources;
}

bool hasSVGExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  // The extension keeps its dot and must be exactly four characters, compared without regard to
  // case. "tick.SVG" passes, "tick.svg.png" gives ".png" and fails, and "noextension" has no dot
  // at all.
  const std::string_view ext = name.substr(dot);
  if (ext.size() != 4) {
    return false;
  }
  const std::string_view svg = ".svg";
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = ext[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != svg[i]) {
      return false;
    }
  }
  return true;
}

// A view box length as a whole number of pixels, cut toward zero; nothing for a length
// that is no usable size.
std::optional<int> wholePixels(double length) {
  // Rejects NaN, infinities, negative lengths and lengths over a million. Zero passes, so the
  // blank picture measures 0 by 0, and 45.105 becomes 45.
  if (!std::isfinite(length) || length < 0 || length > 1e6) {
    return std::nullopt;
  }
  return static_cast<int>(std::trunc(length));
}

}  // namespace

const std::map<IconID, std::string>& IconFiles() {
  return iconTable();
}

Resource WarningIcon() {
  const toolkit::ResourcePtr icon = toolkit::ThemeIcon(toolkit::IconNameWarning);
  // A theme without the icon gives a Resource with an empty Name and empty Content.
  return icon ? Resource{icon->Name(), icon->Content()} : Resource{};
}

Resource GetIcon(IconID id) {
  const auto& resources = iconResources();
  const auto it = resources.find(id);
  if (it == resources.end()) {
    return WarningIcon();
  }
  return it->second;
}

std::optional<Resource> GetResource(std::string_view name) {
  // Only plain file names: no way out to other parts of the resource tree.
  if (name.empty() || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  // The file is read from the resource tree on every call; unlike the icons, nothing here is
  // cached.
  return readFile(kPicturePrefix, name);
}

std::optional<QSize> NaturalSize(const Resource& picture) {
  if (hasSVGExtension(picture.Name)) {
    QSvgRenderer renderer(picture.Content);
    if (!renderer.isValid()) {
      return std::nullopt;
    }
    const QRectF box = renderer.viewBoxF();
    const auto w = wholePixels(box.width());
    const auto h = wholePixels(box.height());
    if (!w || !h) {
      return std::nullopt;
    }
    return QSize(*w, *h);
  }
  // A bitmap format found from the bytes; Qt's image reader would also draw SVG, which is
  // not a bitmap.
  QBuffer buffer;
  buffer.setData(picture.Content);
  QImageReader reader(&buffer);
  // The buffer carries no file name, so the format is guessed from the bytes alone. A PNG named
  // "noextension" is still measured, and SVG bytes under a ".png" name are refused.
  const QByteArray format = reader.format();
  if (format.isEmpty() || format.startsWith("svg")) {
    return std::nullopt;
  }
  // A recognised header is not enough: truncated data fails to decode here and gives nothing.
  const QImage bitmap = reader.read();
  if (bitmap.isNull()) {
    return std::nullopt;
  }
  return bitmap.size();
}

IconImage ImageOf(const Resource& picture) {
  if (auto size = NaturalSize(picture)) {
    return IconImage{picture, size};
  }
  // The warning picture gets no minimum size, whatever its own size is.
  return IconImage{WarningIcon(), std::nullopt};
}

IconImage GetIconImage(IconID id) {
  const auto& resources = iconResources();
  const auto it = resources.find(id);
  if (it == resources.end()) {
    return IconImage{WarningIcon(), std::nullopt};
  }
  // Measured again on each call, from the cached bytes.
  return ImageOf(it->second);
}

Resource FontResource(bool bold, bool italic) {
  std::string_view name = "roboto-Regular.ttf";
  if (bold && italic) {
    name = "roboto-BoldItalic.ttf";
  } else if (bold) {
    name = "roboto-Bold.ttf";
  } else if (italic) {
    name = "roboto-Italic.ttf";
  }
  // A face missing from the build comes back with its name and empty content, and RegisterFonts
  // then reports it as not a usable font.
  return readFile(kFontPrefix, name).value_or(Resource{std::string(name), {}});
}

helpers::Result<QString> RegisterFonts() {
  static std::mutex mu;
  static std::optional<helpers::Result<QString>> done;
  const std::lock_guard lock(mu);
  // Only an answer reached while an application exists is kept, whether success or failure. A call
  // made before the QGuiApplication exists stores nothing, so the next call tries again.
  if (done) {
    return *done;
  }
  if (QGuiApplication::instance() == nullptr) {
    return helpers::Fail(helpers::Errorf("registering fonts: no application yet"));
  }
  QString family;
  std::vector<helpers::Error> errs;
  for (const bool bold : {false, true}) {
    for (const bool italic : {false, true}) {
      const Resource face = FontResource(bold, italic);
      // A negative id means Qt refused the data; it becomes an empty family list so both kinds of
      // failure take the same path. Every face is tried, even after an earlier one fails.
      const int id = QFontDatabase::addApplicationFontFromData(face.Content);
      const QStringList families =
          id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
      if (families.isEmpty()) {
        errs.push_back(helpers::Errorf("registering font {}: not a usable font", face.Name));
        continue;
      }
      // The family reported by the last face that registered is the one answered.
      family = families.front();
    }
  }
  if (!errs.empty()) {
    // All failures are joined into one error, and no family is answered even when some faces did
    // register.
    done.emplace(helpers::Fail(helpers::Join(errs)));
  } else {
    done.emplace(family);
  }
  return *done;
}

}  // namespace images
