/*
 * Tests the real bus layer on paths in a temporary directory. A regular file receives one appended
 * text line per write. Unknown names and missing paths are refused without creating the file. A
 * FIFO is driven as the kernel device, so its address selection fails.
 */
#include "cmd/ampwell/charger/i2c.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "cmd/ampwell/charger/charger.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace charger {
namespace {

namespace fs = std::filesystem;

class FileBusTest : public ::testing::Test {
 protected:
  // Only the directory is made; each test decides whether dev/i2c-3 exists and what kind of file
  // it is.
  void SetUp() override { fs::create_directories(dir_ / "dev"); }
  std::string content() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::TempDir tmp_{"i2c"};
  const fs::path dir_{tmp_.Path()};
  const std::string path_ = (dir_ / "dev" / "i2c-3").string();
};

TEST_F(FileBusTest, ARegularFileGetsOneLinePerWriteAppended) {
  // The existing line checks that writes are appended and the file is not truncated.
  std::ofstream(path_) << "earlier line\n";
  DeviceOpener opener(path_);
  auto c = Charger::New(kChargerBus, nullptr, opener);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  ASSERT_FALSE(c->SetMaxUSBInputCurrent(1500));
  ASSERT_FALSE(c->SetMaxChargeCurrent(100));
  // With no supply source the scale is high: 100% gives 05. 1500 mA of input is 30 steps, 0x1e.
  EXPECT_EQ(content(), "earlier line\n6b 04 f0 30\n6b 0e 00 1e\n6b 02 00 05\n");
  EXPECT_FALSE(c->Close());
  EXPECT_FALSE(c->Close());  // a second close does nothing

  auto bus = OpenBusPath(path_);
  ASSERT_TRUE(bus.has_value());
  const std::array<std::uint8_t, 2> bytes{0x00, 0xAB};
  EXPECT_EQ((*bus)->Write(0x80, bytes).Message(), "invalid 7-bit I2C address 0x80");
  // An empty byte span still makes a line, holding the address alone.
  ASSERT_FALSE((*bus)->Write(0x0a, {}));  // an address alone
  ASSERT_FALSE((*(*bus)).Close());
  // After Close the write is refused, so only the "0a" line is added to the file.
  EXPECT_EQ((*bus)->Write(0x0a, bytes).Message(), "I2C bus " + path_ + " is closed");
  EXPECT_EQ(content(), "earlier line\n6b 04 f0 30\n6b 0e 00 1e\n6b 02 00 05\n0a\n");
}

TEST_F(FileBusTest, UnknownNamesAndMissingPathsAreRefusedAndNothingIsCreated) {
  DeviceOpener opener(path_);
  EXPECT_EQ(opener.open("I2C1").error().Message(), "unknown I2C bus \"I2C1\"");
  EXPECT_EQ(opener.open("I2C3").error().Message(), "open " + path_ + ": no such file or directory");
  // The path is opened without creation, so a failed open leaves nothing behind.
  EXPECT_FALSE(fs::exists(path_));
  auto c = Charger::New(kChargerBus, nullptr, opener);
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().Message(), "opening device: open " + path_ + ": no such file or directory");
}

TEST_F(FileBusTest, ANonRegularFileIsTakenAsTheDeviceAndItsAddressSelectionCanFail) {
  // A FIFO is not a regular file, so it is driven as the I2C device, whose ioctl it lacks.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  // The FIFO is opened read-write, which on Linux does not wait for a reader.
  auto bus = OpenBusPath(path_);
  ASSERT_TRUE(bus.has_value()) << bus.error().Message();
  const std::array<std::uint8_t, 3> bytes{0x04, 0xf0, 0x30};
  EXPECT_EQ((*bus)->Write(kAddress, bytes).Message(),
            "selecting I2C address 0x6b on " + path_ + ": inappropriate ioctl for device");
}

}  // namespace
}  // namespace charger
