/*
 * Tests ReadCPUTemp on zone files written into a temporary directory. A table of zone 0 contents
 * checks parsing against a fixed valid zone 1 and shows that one zone's failure leaves the other
 * zone's value and error alone. A second test covers a missing path, a directory and a file
 * without read permission.
 */
#include "internal/hal/halTempRH/halTempRH.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "internal/testsupport/testsupport.hpp"

namespace halTempRH {
namespace {

namespace fs = std::filesystem;

class ReadCPUTempTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << content;
    return path;
  }

  testsupport::TempDir tmp_{"halTempRH"};
  const fs::path dir_{tmp_.Path()};
};

TEST_F(ReadCPUTempTest, ZoneContents) {
  struct Case {
    std::string content;
    float temp;
    std::string err;  // empty: none
  };
  // Worked cases: "45123\n" loses its one line end and gives 45123 / 1000 = 45.123. "45123\n\n"
  // loses only one of its line ends, so Atoi sees "45123\n" and fails. An empty file fails too.
  const Case cases[] = {
      {"45123\n", 45.123f, ""},
      {"39000", 39.0f, ""},
      {"-5500\n", -5.5f, ""},
      {"45123\n\n", 0, "CPUTemp0 strconv.Atoi: parsing \"45123\\n\": invalid syntax"},
      {"hot\n", 0, "CPUTemp0 strconv.Atoi: parsing \"hot\": invalid syntax"},
      {"", 0, "CPUTemp0 strconv.Atoi: parsing \"\": invalid syntax"},
  };
  // Zone 1 stays valid throughout, so every error seen comes from zone 0 alone.
  const std::string zone1 = file("zone1", "41000\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // file() rewrites zone0 on each pass because std::ofstream truncates.
    const auto t = ReadCPUTemp(file("zone0", c.content), zone1);
    EXPECT_FLOAT_EQ(t.CPUTemp0, c.temp);
    // Message() is read only when an error is set; no error compares as the empty string.
    EXPECT_EQ(t.CPUErr0 ? t.CPUErr0.Message() : "", c.err);
    EXPECT_FALSE(t.CPUErr1);
    EXPECT_FLOAT_EQ(t.CPUTemp1, 41.0f);
  }
}

TEST_F(ReadCPUTempTest, MissingDirectoryAndUnreadableZones) {
  const std::string missing = (dir_ / "absent").string();
  fs::create_directory(dir_ / "adir");
  const std::string adir = (dir_ / "adir").string();
  auto t = ReadCPUTemp(missing, adir);
  EXPECT_EQ(t.CPUErr0.Message(), "CPUTemp0 file '" + missing + "' is missing or a directory?");
  EXPECT_EQ(t.CPUErr1.Message(), "CPUTemp1 file '" + adir + "' is missing or a directory?");
  EXPECT_EQ(t.CPUTemp0, 0);
  EXPECT_EQ(t.CPUTemp1, 0);

  // A process running as root can read a mode-0 file, so the permission case is checked only for
  // other users.
  if (::geteuid() != 0) {  // root reads whatever the mode says
    const std::string locked = file("locked", "40000\n");
    ::chmod(locked.c_str(), 0);
    t = ReadCPUTemp(locked, locked);
    EXPECT_EQ(t.CPUErr0.Message(), "CPUTemp0 open " + locked + ": permission denied");
    EXPECT_EQ(t.CPUTemp0, 0);
  }
}

}  // namespace
}  // namespace halTempRH
