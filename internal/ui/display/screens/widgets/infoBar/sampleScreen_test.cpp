// Renders a sample screen of the widgets of this layer and writes it as a PNG under the
// build tree, for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "internal/ui/display/screens/widgets/infoBar/sampleScreen.hpp"
#include "internal/ui/toolkit/canvas.hpp"

namespace infobar {
namespace {

TEST(SampleScreen, RendersTheWholeCanvasAndWritesASnapshot) {
  toolkit::SetTheme(std::make_shared<sample::robotoTheme>());
  ASSERT_EQ(toolkit::Padding(), 2);
  sample::Screen screen = sample::BuildScreen();
  toolkit::Canvas canvas({240, 320});
  canvas.SetContent(screen.root);
  const QImage img = canvas.Capture();
  ASSERT_EQ(img.size(), QSize(240, 320));
  EXPECT_EQ(img.format(), QImage::Format_RGBA8888);

  // A 2-pixel frame in the theme's background colour, the screen inside it.
  const QRgb frame = toolkit::ThemeColor(toolkit::ColorNameBackground).rgb();
  for (const QPoint p : {QPoint(0, 0), QPoint(1, 160), QPoint(239, 319), QPoint(120, 318)}) {
    EXPECT_EQ(img.pixel(p) | 0xFF000000u, frame) << p.x() << "," << p.y();
  }
  // The top bar's background starts at the padding.
  EXPECT_EQ(img.pixel(2, 2) | 0xFF000000u, sample::colour(6).rgb());
  // The info bar sits above the bottom bar in its colour.
  bool infoColourSeen = false;
  for (int y = 200; y < 300 && !infoColourSeen; ++y) {
    infoColourSeen = (img.pixel(6, y) | 0xFF000000u) == sample::colour(27).rgb();
  }
  EXPECT_TRUE(infoColourSeen);
  // The selected row and the visible rows were drawn through the list's callbacks.
  EXPECT_EQ(screen.list->Selected(), 1);
  EXPECT_LE(screen.list->CreatedRows(), 6);

  // Changes show at the next render.
  screen.battery->percentage = 5;
  screen.battery->chargeState = battery::ChargeState::NotCharging;
  screen.clock->SetText("12:00");
  EXPECT_NE(canvas.Capture(), img);

  const QString dir = QStringLiteral(KESTLE_SNAPSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  const QImage snapshot = [&] {
    screen.battery->percentage = 87;
    screen.battery->chargeState = battery::ChargeState::Charging;
    screen.clock->SetText("11:35");
    return canvas.Capture();
  }();
  EXPECT_TRUE(snapshot.save(dir + "/sample.png", "PNG"));
  toolkit::SetTheme(nullptr);
}

}  // namespace
}  // namespace infobar
