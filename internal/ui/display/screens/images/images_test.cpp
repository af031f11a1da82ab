/*
 * Tests the icon table, the measuring of pictures, the warning fallback and the fonts against the
 * files compiled into the program. All tests share a QApplication that main makes on Qt's
 * offscreen platform. main also sets up a font configuration with no font directories, so drawing
 * needs no display and Roboto can come only from RegisterFonts. kIcons lists each icon number with
 * its file and natural size. The helpers draw an SVG at four times its natural size and count the
 * pixels that are not fully transparent, to show that a picture really draws.
 */
#include "internal/ui/display/screens/images/images.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/testsupport/testsupport.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace images {
namespace {

// One row of the icon table as the tests expect it.
struct IconCase {
  int id;
  std::string file;
  double width;  // the view box, or the bitmap's pixels
  double height;
};

// Every number of the table, in order. Fractional sizes such as 22.5 by 19.5 check that minimum
// sizes are cut toward zero.
const IconCase kIcons[] = {
    {0, "splash.png", 240, 50},
    {1, "logEnabled.svg", 20, 20},
    {2, "warningwhite.svg", 50, 50},
    {3, "warningred.svg", 22.5, 19.5},
    {4, "info.svg", 24, 24},
    {5, "upgrading.svg", 24, 24},
    {6, "upgradePass.svg", 24, 24},
    {7, "upgradeFail.svg", 24, 24},
    {8, "upgradePass.svg", 24, 24},
    {9, "upgradeFail.svg", 24, 24},
    {10, "usb.svg", 45.105, 27.555},
    {11, "sensWarmup.svg", 12, 13},
    {12, "sensWarmup_aqi.svg", 12, 13},
    {13, "sensWarmup_aqi_white.svg", 12, 13},
    {14, "sensCalibrate.svg", 13.8, 13.2},
    {15, "sensCalibrate_aqi.svg", 13.8, 13.2},
    {16, "sensCalibrate_aqi_white.svg", 13.8, 13.2},
    {17, "sensAging.svg", 13.8, 13.2},
    {18, "sensAging_aqi.svg", 13.8, 13.2},
    {19, "sensAging_aqi_white.svg", 13.8, 13.2},
    {20, "bell.svg", 17.5, 14},
    {21, "bellSilenced.svg", 17.5, 14},
    {22, "bellWhite.svg", 13, 15},
    {23, "blank.svg", 0, 0},
    {24, "blank.svg", 0, 0},
    {25, "tick.svg", 24, 24},
};

// How many pixels of the image are not fully transparent.
int paintedPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) {
        ++n;
      }
    }
  }
  return n;
}

// The picture drawn four times its natural size on a transparent canvas.
QImage renderSVG(const QByteArray& svg, QSizeF natural) {
  QSvgRenderer renderer(svg);
  // QSizeF::toSize rounds; at four times the size, 22.5 by 19.5 gives 90 by 78.
  const QSize size = (natural * 4).toSize();
  // A 0 by 0 image would be null and could not be painted on, so the blank picture gets a single
  // pixel, which must stay transparent.
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), natural * 4));
  painter.end();
  return image;
}

TEST(Icons, TableNamesEveryFileWithItsNaturalSize) {
  // The table must hold exactly the listed numbers, no more and no fewer.
  ASSERT_EQ(IconFiles().size(), std::size(kIcons));
  for (const auto& c : kIcons) {
    SCOPED_TRACE("icon " + std::to_string(c.id));
    const IconID id{c.id};
    EXPECT_EQ(IconFiles().at(id), c.file);
    const Resource icon = GetIcon(id);
    EXPECT_EQ(icon.Name, c.file);
    ASSERT_FALSE(icon.Content.isEmpty());
    // The same file read by its name must give an equal name and equal bytes.
    EXPECT_EQ(GetResource(c.file), icon);

    if (c.file.ends_with(".svg")) {
      // Each SVG must declare the SVG Tiny 1.2 profile, which is the profile Qt's SVG renderer
      // supports.
      EXPECT_TRUE(icon.Content.contains(R"(version="1.2" baseProfile="tiny")"));
      QSvgRenderer renderer(icon.Content);
      ASSERT_TRUE(renderer.isValid());
      EXPECT_DOUBLE_EQ(renderer.viewBoxF().width(), c.width);
      EXPECT_DOUBLE_EQ(renderer.viewBoxF().height(), c.height);
    } else {
      const QImage bitmap = QImage::fromData(icon.Content);
      ASSERT_FALSE(bitmap.isNull());
      // The PNG's size is a whole number of pixels, so the cast changes nothing.
      EXPECT_EQ(bitmap.size(), QSize(static_cast<int>(c.width), static_cast<int>(c.height)));
    }

    // The minimum size is the natural size with its fractions cut off.
    const IconImage image = GetIconImage(id);
    EXPECT_EQ(image.Picture, icon);
    ASSERT_TRUE(image.MinSize.has_value());
    // static_cast<int> truncates, just as wholePixels does, so 45.105 by 27.555 expects 45 by 27.
    EXPECT_EQ(*image.MinSize, QSize(static_cast<int>(c.width), static_cast<int>(c.height)));
  }
}

TEST(Icons, MinimumSizesCutFractionsOff) {
  EXPECT_EQ(GetIconImage(IconID::USB).MinSize, QSize(45, 27));
  EXPECT_EQ(GetIconImage(IconID::WarningRed).MinSize, QSize(22, 19));
  EXPECT_EQ(GetIconImage(IconID::SensCalibrate).MinSize, QSize(13, 13));
  EXPECT_EQ(GetIconImage(IconID::Bell).MinSize, QSize(17, 14));
  // Zero is a usable size, so the blank picture still has a minimum size.
  EXPECT_EQ(GetIconImage(IconID::Blank).MinSize, QSize(0, 0));
}

TEST(Icons, EveryPictureDraws) {
  for (const auto& c : kIcons) {
    SCOPED_TRACE("icon " + std::to_string(c.id));
    const Resource icon = GetIcon(IconID{c.id});
    if (c.file.ends_with(".png")) {
      EXPECT_GT(paintedPixels(QImage::fromData(icon.Content)), 0);
      continue;
    }
    const QImage drawn = renderSVG(icon.Content, QSizeF(c.width, c.height));
    // Only the blank file has a zero view box. Drawn on the one-pixel canvas, it must leave that
    // pixel empty.
    if (c.width == 0) {
      EXPECT_EQ(paintedPixels(drawn), 0);  // the empty picture
    } else {
      EXPECT_GT(paintedPixels(drawn), 0);
    }
  }
}

TEST(Icons, SharedFilesAreTheSame) {
  EXPECT_EQ(GetIcon(IconID::UpgradePass), GetIcon(IconID::CalibrationPass));
  EXPECT_EQ(GetIcon(IconID::UpgradeFail), GetIcon(IconID::CalibrationFail));
  EXPECT_EQ(GetIcon(IconID::Blank), GetIcon(IconID::Blank2));
  // The pass and fail pictures must differ, so not every number in the table shares one file.
  EXPECT_NE(GetIcon(IconID::UpgradePass), GetIcon(IconID::UpgradeFail));
}

// The current toolkit theme's "warning" icon as a picture of this package.
Resource themeWarning() {
  const toolkit::ResourcePtr icon = toolkit::ThemeIcon(toolkit::IconNameWarning);
  return icon ? Resource{icon->Name(), icon->Content()} : Resource{};
}

TEST(Icons, NumbersOutsideTheTableGiveTheThemesWarningIcon) {
  // Taken straight from the toolkit, so the expected value does not come through the code under
  // test.
  const Resource warning = themeWarning();
  ASSERT_TRUE(QSvgRenderer(warning.Content).isValid());
  EXPECT_GT(paintedPixels(renderSVG(warning.Content, QSizeF(24, 24))), 0);
  EXPECT_EQ(WarningIcon(), warning);
  // 26 is one past the highest number, -1 is below the lowest, and 1000 is far outside.
  for (int n : {26, -1, 1000}) {
    SCOPED_TRACE("icon " + std::to_string(n));
    EXPECT_EQ(GetIcon(IconID{n}), warning);
    const IconImage image = GetIconImage(IconID{n});
    EXPECT_EQ(image.Picture, warning);
    EXPECT_FALSE(image.MinSize.has_value());
  }
}

// A theme that is the built-in one but for its "warning" icon.
class otherWarningTheme final : public toolkit::Theme {
 public:
  toolkit::Color Color(std::string_view name, toolkit::ThemeVariant variant) const override {
    return base_->Color(name, variant);
  }
  toolkit::ResourcePtr Font(toolkit::TextStyle style) const override { return base_->Font(style); }
  toolkit::ResourcePtr Icon(std::string_view name) const override {
    // Only the warning icon is swapped; colours, fonts, sizes and all other icons come from the
    // built-in theme.
    return name == toolkit::IconNameWarning ? warning_ : base_->Icon(name);
  }
  float Size(std::string_view name) const override { return base_->Size(name); }

 private:
  toolkit::ThemePtr base_ = toolkit::NewBuiltinTheme();
  // An 8 by 8 red square, so it cannot be mistaken for the built-in warning picture.
  toolkit::ResourcePtr warning_ = toolkit::NewStaticResource(
      "alert.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" )"
                   R"(height="8" fill="#F00"/></svg>)");
};

TEST(Icons, TheWarningIconIsTheCurrentThemes) {
  toolkit::SetTheme(std::make_shared<otherWarningTheme>());
  // WarningIcon reads the theme on each call, so after SetTheme both missing numbers and broken
  // pictures give the new theme's icon.
  const Resource alert{"alert.svg", toolkit::ThemeIcon(toolkit::IconNameWarning)->Content()};
  EXPECT_EQ(GetIcon(IconID{26}), alert);
  EXPECT_EQ(GetIconImage(IconID{26}).Picture, alert);
  // The bytes "<svg" cannot be parsed, so ImageOf falls back to the warning icon as well.
  EXPECT_EQ(ImageOf(Resource{"broken.svg", QByteArray("<svg")}).Picture, alert);
  // Later tests compare against the theme's warning icon, so the test theme must not stay in
  // place.
  toolkit::SetTheme(nullptr);
  EXPECT_NE(GetIcon(IconID{26}), alert);
}

TEST(Icons, UnreadablePicturesGiveTheWarningPicture) {
  const QByteArray svg = GetIcon(IconID::Tick).Content;
  const QByteArray png = GetIcon(IconID::Splash).Content;
  struct Case {
    Resource picture;
    std::optional<QSize> size;
  };
  // A size of nothing means the picture is replaced by the theme's warning icon; otherwise ImageOf
  // keeps the picture unchanged.
  const Case cases[] = {
      // The extension decides how the bytes are read, in any case.
      {{"tick.SVG", svg}, QSize(24, 24)},
      {{"picture.Svg", svg}, QSize(24, 24)},
      {{"splash.PNG", png}, QSize(240, 50)},
      {{"noextension", png}, QSize(240, 50)},
      {{"tick.svg.png", svg}, std::nullopt},  // an SVG read as a bitmap
      {{"splash.svg", png}, std::nullopt},    // a bitmap read as an SVG
      {{"broken.svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect")}, std::nullopt},
      {{"empty.svg", QByteArray()}, std::nullopt},
      {{"broken.png", png.left(40)}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture.Name);
    EXPECT_EQ(NaturalSize(c.picture), c.size);
    const IconImage image = ImageOf(c.picture);
    EXPECT_EQ(image.MinSize, c.size);
    EXPECT_EQ(image.Picture, c.size ? c.picture : themeWarning());
  }
}

TEST(Pictures, MoreArrowIsTheChevron) {
  const auto arrow = GetResource("moreArrow.svg");
  ASSERT_TRUE(arrow.has_value());
  // The byte count pins the exact file compiled in.
  EXPECT_EQ(arrow->Content.size(), 251);
  QSvgRenderer renderer(arrow->Content);
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 3, 8));
  EXPECT_GT(paintedPixels(renderSVG(arrow->Content, QSizeF(3, 8))), 0);

  EXPECT_FALSE(GetResource("nosuch.svg").has_value());
  // A name with a slash is refused before any reading, even when it would lead to a real file of
  // the resource tree.
  EXPECT_FALSE(GetResource("../fonts/roboto-Regular.ttf").has_value());
}

TEST(Fonts, FourFacesAreCompiledIn) {
  const struct {
    bool bold, italic;
    const char* name;
  } faces[] = {
      {false, false, "roboto-Regular.ttf"},
      {true, false, "roboto-Bold.ttf"},
      {false, true, "roboto-Italic.ttf"},
      {true, true, "roboto-BoldItalic.ttf"},
  };
  for (const auto& f : faces) {
    SCOPED_TRACE(f.name);
    const Resource face = FontResource(f.bold, f.italic);
    EXPECT_EQ(face.Name, f.name);
    // A TrueType file starts with the version 1.0 tag.
    ASSERT_GT(face.Content.size(), 10000);
    EXPECT_EQ(face.Content.left(4), QByteArray("\x00\x01\x00\x00", 4));
  }
}

TEST(Fonts, RegisteredOnceWithTheDatabase) {
  // The test's font configuration has no directories: Roboto comes only from here.
  ASSERT_FALSE(QFontDatabase::families().contains(QString(kFontFamily.data())));

  // The first call registers the faces; the second must give the same family from the stored
  // answer.
  const auto family = RegisterFonts();
  ASSERT_TRUE(family.has_value()) << family.error().Message();
  EXPECT_EQ(family->toStdString(), kFontFamily);
  const auto again = RegisterFonts();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *family);

  EXPECT_TRUE(QFontDatabase::families().contains(*family));
  const QStringList styles = QFontDatabase::styles(*family);
  for (const char* style : {"Regular", "Bold", "Italic", "Bold Italic"}) {
    EXPECT_TRUE(styles.contains(QString::fromLatin1(style))) << style;
  }
  // Exactly four styles, one per face, and none from anywhere else.
  EXPECT_EQ(styles.size(), 4);
}

}  // namespace
}  // namespace images

// A font configuration without font directories, so that the only fonts the test sees are
// the ones the program registers itself.
class EmptyFontConfig {
 public:
  // Without a temporary directory, or without a writable file, the environment is left alone and
  // the system's fonts stay visible.
  EmptyFontConfig() {
    if (dir_.Path().empty()) {
      return;
    }
    const std::string file = dir_ / "fonts.conf";
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr) {
      return;
    }
    // The configuration names only a cache directory inside the temporary one, so fontconfig finds
    // no font directories.
    std::fputs("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>", f);
    std::fputs(dir_.Path().c_str(), f);
    std::fputs("</cachedir></fontconfig>\n", f);
    std::fclose(f);
    // FONTCONFIG_FILE points fontconfig at the file written above.
    env_.emplace("FONTCONFIG_FILE", file);
  }

 private:
  testsupport::TempDir dir_{"imagesFonts"};
  std::optional<testsupport::EnvGuard> env_;
};

int main(int argc, char** argv) {
  // Declared first, so the font configuration is in place before the QApplication exists and is
  // destroyed only after it.
  const EmptyFontConfig fonts;
  // The offscreen platform lets the tests draw without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int status = 0;
  {
    // The application lives in its own scope, so it is destroyed before main returns and before
    // the font configuration goes.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  return status;
}
