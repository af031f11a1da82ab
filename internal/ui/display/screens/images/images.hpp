// The pictures and fonts that are part of the program.
//
// Screens name their pictures by icon number; the icon table turns a number into one of
// the picture files compiled into the program (SVG, drawn at any size, and one PNG bitmap).
// The natural size of an SVG picture is the width and height of its view box, that of a
// bitmap its size in pixels. The Roboto faces of the theme are compiled in beside them.
//
// A missing or unreadable picture is replaced by the current toolkit theme's "warning" icon.
//
// The tables are built on first use and read-only afterwards. The functions that may give
// the warning icon (GetIcon, GetIconImage, ImageOf, WarningIcon) read the theme, and so
// belong to the UI thread, as does RegisterFonts; the others may be called from any thread.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace images {

// An icon number. Numbers outside the table are allowed and stand for the warning picture.
enum class IconID : int {
  Splash = 0,
  LogEnabled = 1,
  WarningWhite = 2,
  WarningRed = 3,
  Info = 4,
  Upgrading = 5,
  UpgradePass = 6,
  UpgradeFail = 7,
  CalibrationPass = 8,  // the same file as UpgradePass
  CalibrationFail = 9,  // the same file as UpgradeFail
  USB = 10,
  SensWarmup = 11,
  SensWarmupAQI = 12,
  SensWarmupAQIWhite = 13,
  SensCalibrate = 14,
  SensCalibrateAQI = 15,
  SensCalibrateAQIWhite = 16,
  SensAging = 17,
  SensAgingAQI = 18,
  SensAgingAQIWhite = 19,
  Bell = 20,
  BellSilenced = 21,
  BellWhite = 22,
  Blank = 23,
  Blank2 = 24,  // the same file as Blank
  Tick = 25,
};

// A named file of the program: its file name and its bytes.
struct Resource {
  std::string Name;
  QByteArray Content;

  bool operator==(const Resource&) const = default;
};

// What an image object needs to show a picture: the picture and, unless it is the warning
// picture standing in for a missing or unreadable one, its natural size cut to whole
// pixels as the minimum size.
struct IconImage {
  Resource Picture;
  std::optional<QSize> MinSize;
};

// The icon table: every icon number with the name of its file.
const std::map<IconID, std::string>& IconFiles();

// The icon's file; the warning picture for a number that is not in the table.
Resource GetIcon(IconID id);

// An image of the icon with its natural size as minimum size; the warning picture without
// a minimum size for a number that is not in the table or a file that cannot be read.
// The file is read and measured on every call.
IconImage GetIconImage(IconID id);

// An image of any picture, measured as GetIconImage does.
IconImage ImageOf(const Resource& picture);

// The natural size of a picture: the view box's width and height, each cut toward zero,
// when the name ends in ".svg" (in any case), else the decoded bitmap's size in pixels.
// Nothing when the bytes cannot be read as that kind of picture.
std::optional<QSize> NaturalSize(const Resource& picture);

// The current toolkit theme's icon "warning" (its name and bytes), which stands in for
// missing and unreadable icons; an empty picture when the theme has no such icon.
Resource WarningIcon();

// A picture of the program by its file name ("moreArrow.svg", "splash.png", or any name
// of the icon table); nothing for an unknown name.
std::optional<Resource> GetResource(std::string_view name);

// The family name of the compiled-in faces.
inline constexpr std::string_view kFontFamily = "Roboto";

// The Roboto face for a text style: "roboto-Regular.ttf", "roboto-Bold.ttf",
// "roboto-Italic.ttf" or "roboto-BoldItalic.ttf".
Resource FontResource(bool bold, bool italic);

// Adds the four faces to the application's font database, once per process; later calls
// give the first successful answer again. Answers the family name the database reports.
// Needs the QGuiApplication (an error before it exists, and nothing is registered then);
// call it on the UI thread.
helpers::Result<QString> RegisterFonts();

}  // namespace images
