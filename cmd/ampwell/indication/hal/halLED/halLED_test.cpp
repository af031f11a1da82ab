/*
 * Checks the LED against three brightness files in a temporary directory, read back as a
 * three-character red/green/blue string.
 */
#include "cmd/ampwell/indication/hal/halLED/halLED.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/testsupport/testsupport.hpp"

namespace halLED {
namespace {

namespace fs = std::filesystem;

class LEDTest : public ::testing::Test {
 protected:
  // Every file starts as "x", so a file that no write touched shows as x.
  void SetUp() override {
    for (const char* led : {"led-red", "led-green", "led-blue"}) {
      fs::create_directories(dir_ / led);
      put(led, "x");
    }
  }

  void put(const std::string& led, const std::string& content) {
    std::ofstream(dir_ / led / "brightness", std::ios::binary) << content;
  }
  // The three brightness files as "RGB", '-' for a missing one.
  std::string lit() const {
    std::string out;
    for (const char* led : {"led-red", "led-green", "led-blue"}) {
      std::ifstream in(dir_ / led / "brightness", std::ios::binary);
      std::string s(std::istreambuf_iterator<char>(in), {});
      // A file that cannot be opened leaves the stream failed and reads as '-'.
      out += in ? s : "-";
    }
    return out;
  }

  testsupport::TempDir tmp_{"halLED"};
  const fs::path dir_{tmp_.Path()};
};

TEST_F(LEDTest, ColoursLightTheirLEDs) {
  const struct {
    int colour;
    const char* lit;  // red, green, blue
  } cases[] = {
      {0, "000"}, {1, "010"}, {2, "100"}, {3, "001"}, {4, "110"},
      {5, "101"}, {6, "011"}, {7, "111"}, {8, "000"}, {-1, "000"},
  };
  // The constructor writes nothing, so the files still read "xxx" until SetStatus.
  LED led(LEDColour::Green, "0", dir_.string());
  ASSERT_FALSE(led.SetStatus("1"));
  EXPECT_EQ(lit(), "010");
  for (const auto& tc : cases) {
    ASSERT_FALSE(led.SetColour(static_cast<LEDColour>(tc.colour)));
    EXPECT_EQ(lit(), tc.lit) << tc.colour;
    // Changing the colour never changes the status.
    EXPECT_EQ(led.Status(), "1");
  }
}

TEST_F(LEDTest, ADarkLEDStaysDarkWhenItsColourChanges) {
  LED led(LEDColour::Green, "1", dir_.string());
  ASSERT_FALSE(led.SetStatus("on"));  // anything but "1" darkens
  EXPECT_EQ(lit(), "000");
  EXPECT_EQ(led.Status(), "0");
  ASSERT_FALSE(led.SetColour(LEDColour::RedGreenBlue));
  EXPECT_EQ(lit(), "000");
  EXPECT_EQ(led.Colour(), LEDColour::RedGreenBlue);
  ASSERT_FALSE(led.SetStatus("1"));
  EXPECT_EQ(lit(), "111");
}

TEST_F(LEDTest, AMissingFileStopsTheWritesAndIsNeverCreated) {
  LED led(LEDColour::Blue, "0", dir_.string());
  // With green's file gone, every write sequence stops at green.
  fs::remove(dir_ / "led-green" / "brightness");
  const std::string green = (dir_ / "led-green" / "brightness").string();
  const std::string cause =
      "error creating \"" + green + "\": open " + green + ": no such file or directory";

  // Darkening writes red, fails at green and leaves blue alone.
  EXPECT_EQ(led.SetStatus("0").Message(), "set status error: failed to turn off LED: " + cause);
  // Red was written "0", green is missing, blue still reads "x".
  EXPECT_EQ(lit(), "0-x");
  EXPECT_EQ(
      led.SetStatus("1").Message(),
      "set status error: failed to turn off LED (in turnon): failed to turn off LED: " + cause);
  EXPECT_EQ(led.SetColour(LEDColour::Red).Message(),
            "failed to set colour: failed to turn off LED: " + cause);
  // The writes open the file without creating it, so it is still missing after three attempts.
  EXPECT_FALSE(fs::exists(green));
  // Status stays "0" because no call got through all its writes.
  EXPECT_EQ(led.Status(), "0");
}

}  // namespace
}  // namespace halLED
