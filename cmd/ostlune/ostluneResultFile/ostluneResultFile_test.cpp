/*
 * Tests where ResultFileName puts the serial, and tests CleanOutOldFiles against a temporary tree
 * laid out like the device, with its serial files and a fake clock. makeResults sets the clock
 * from the file's real status-change time, so each file's age is exact whenever the test runs.
 */
#include "cmd/ostlune/ostluneResultFile/ostluneResultFile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace ostluneResultFile {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ResultFileName, SerialGoesBeforeTheLastDot) {
  EXPECT_EQ(ResultFileName("/mnt/usbmount/ostluneResults_CanDelete.csv", "KB-7"),
            "/mnt/usbmount/ostluneResults_CanDelete_KB-7.csv");
  // Only the last dot counts, so ".tar" stays ahead of the serial.
  EXPECT_EQ(ResultFileName("/a.b/results.tar.gz", "S"), "/a.b/results.tar_S.gz");
  // With no dot, the serial is appended after "_".
  EXPECT_EQ(ResultFileName("results", "S"), "results_S");
}

class CleanOutOldFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "mnt/usbmount");
    fs::create_directories(root_ / "mnt/user");
    fs::create_directories(root_ / "etc");
    // These are the files the serial set-up is pointed at through opts_.serials below.
    std::ofstream(root_ / "mnt/user/serial") << "SOM-1";
    std::ofstream(root_ / "etc/hostname") << "kestle\n";
    opts_.resultFile = (root_ / "mnt/usbmount/ostluneResults_CanDelete.csv").string();
    opts_.serials.boxsource = (root_ / "mnt/usbmount/boxSerial.txt").string();
    opts_.serials.boxdest = (root_ / "mnt/user/boxSerial.txt").string();
    opts_.serials.somdest = (root_ / "mnt/user/serial").string();
    opts_.serials.hostnameFile = (root_ / "etc/hostname").string();
    opts_.clock = &clock_;
  }

  // Creates the file and sets the fake clock to its status-change time plus `age`.
  void makeResults(const std::string& path, helpers::Duration age) {
    std::ofstream(path) << "time,voltage\n";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The clock becomes the status-change time plus age. CleanOutOldFiles deletes only when that
    // time is earlier than the clock minus 7 days, so an age of exactly 7 days is kept and 7 days
    // plus 1 s is deleted.
    clock_.SetWall(helpers::Time{std::chrono::seconds{st.st_ctim.tv_sec} +
                                 std::chrono::nanoseconds{st.st_ctim.tv_nsec}} +
                   age);
  }

  testsupport::TempDir dir_{"ostluneResultFile"};
  const fs::path root_{dir_.Path()};
  testsupport::FakeClock clock_;
  Options opts_;
};

TEST_F(CleanOutOldFilesTest, AgeAndBatteryDecide) {
  std::ofstream(opts_.serials.boxdest) << "KB-7";
  const std::string file = (root_ / "mnt/usbmount/ostluneResults_CanDelete_KB-7.csv").string();
  struct Case {
    const char* name;
    helpers::Duration age;
    float volts;
    bool deleted;
  };
  // Below 2.0 V a young file is deleted too; 2.0 V is not below the limit, so the 1-hour-old file
  // is kept.
  const Case cases[] = {
      {"3 days, battery read", 72h, 11.5f, false},
      {"3 days, no battery reading", 72h, 1.5f, true},
      {"8 days", 8 * 24h, 11.5f, true},
      {"exactly 7 days", 7 * 24h, 11.5f, false},
      {"just over 7 days", 7 * 24h + 1s, 11.5f, true},
      {"2.0 V is a reading", 1h, 2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeResults(file, c.age);
    // Only the status-change time counts: an old modification time does not.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    // This sets the modification time to 1'000'000'000 s after the epoch, long before the clock,
    // and leaves the access time alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const std::string got = CleanOutOldFiles(c.volts, opts_);
    if (c.deleted) {
      EXPECT_EQ(got, "Deleting old Battery Calibration results file: " + file);
      EXPECT_FALSE(fs::exists(file));
    } else {
      EXPECT_EQ(got, "");
      EXPECT_TRUE(fs::exists(file));
    }
  }
}

TEST_F(CleanOutOldFilesTest, UsesTheSerialSetUpFromTheStick) {
  // Only the stick has a box serial: the set-up moves it, and the file of that serial goes.
  std::ofstream(opts_.serials.boxsource) << "KB-9\n";
  // The file carries the serial that was read from the stick, not one already on the device.
  const std::string file = (root_ / "mnt/usbmount/ostluneResults_CanDelete_KB-9.csv").string();
  makeResults(file, 10 * 24h);
  EXPECT_EQ(CleanOutOldFiles(12.0f, opts_),
            "Deleting old Battery Calibration results file: " + file);
  EXPECT_FALSE(fs::exists(file));
  // The set-up has written the box serial to its destination.
  EXPECT_TRUE(fs::exists(opts_.serials.boxdest));
}

TEST_F(CleanOutOldFilesTest, NoFileNothingToSay) {
  std::ofstream(opts_.serials.boxdest) << "KB-7";
  // A file of another serial is not touched.
  const std::string other = (root_ / "mnt/usbmount/ostluneResults_CanDelete_KB-8.csv").string();
  makeResults(other, 30 * 24h);
  // At 0.0 V any file of serial KB-7 would be deleted, so "" shows that none was found.
  EXPECT_EQ(CleanOutOldFiles(0.0f, opts_), "");
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace ostluneResultFile
