/*
 * Tests DeviceFile on files in a temporary directory: trimmed reads and decimal parsing, including
 * a leading sign, errors for a missing file that leave nothing created, and writes that replace
 * the whole content.
 */
#include "internal/hal/halDevicefile/halDevicefile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/testsupport/testsupport.hpp"

namespace halDevicefile {
namespace {

namespace fs = std::filesystem;

class DeviceFileTest : public ::testing::Test {
 protected:
  // Creates or overwrites name in the test directory with content and returns its full path, ready
  // for a DeviceFile.
  std::string put(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
  std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testsupport::TempDir tmp_{"devicefile"};
  const fs::path dir_{tmp_.Path()};
};

TEST_F(DeviceFileTest, ReadsTrimmedTextAndIntegers) {
  const struct {
    const char* content;
    const char* text;
    std::int64_t value;
  } cases[] = {{"42\n", "42", 42}, {"  -7  ", "-7", -7}, {"+3", "+3", 3}};
  for (const auto& c : cases) {
    const DeviceFile f(put("attr", c.content));
    EXPECT_EQ(f.ReadStr().value(), c.text);
    EXPECT_EQ(f.ReadInt().value(), c.value);
  }
  // "4.5" is not a decimal integer, so ParseInt fails and its cause is wrapped with "error parsing
  // int from" and the quoted path.
  const DeviceFile bad(put("bad", "4.5\n"));
  EXPECT_EQ(bad.ReadInt().error().Message(),
            "error parsing int from \"" + bad.Filename() +
                "\": strconv.ParseInt: parsing \"4.5\": invalid syntax");
}

TEST_F(DeviceFileTest, MissingFilesAreErrorsAndAreNeverCreated) {
  const std::string path = (dir_ / "absent").string();
  const DeviceFile f(path);
  EXPECT_EQ(f.ReadStr().error().Message(),
            "error reading \"" + path + "\": open " + path + ": no such file or directory");
  // ReadInt passes ReadStr's error on unchanged, so the two messages are equal.
  EXPECT_EQ(f.ReadInt().error().Message(), f.ReadStr().error().Message());  // not wrapped twice
  EXPECT_EQ(f.WriteStr("1").Message(),
            "error creating \"" + path + "\": open " + path + ": no such file or directory");
  // Neither the reads nor the write created the file.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(DeviceFileTest, WritesReplaceTheWholeContent) {
  // The starting content is longer than "abc" and ends in a line end, so the exact matches show
  // truncation and that no line end is added.
  const DeviceFile f(put("attr", "enabled\n"));
  EXPECT_FALSE(f.WriteStr("abc"));
  EXPECT_EQ(contentOf(f.Filename()), "abc");
  EXPECT_FALSE(f.WriteInt(-12));
  EXPECT_EQ(contentOf(f.Filename()), "-12");
}

}  // namespace
}  // namespace halDevicefile
