// GoogleTest main for the packages of the screens: the widgets need a QApplication, and
// the tests run it on the offscreen platform so that no window system is touched.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
