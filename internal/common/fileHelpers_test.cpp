/*
 * Tests FileExists, DirExists and DiskUsage::Init on entries made in the fixture's temporary
 * folder: a file, a directory, links to each, a dangling link, a path below a file, the empty path
 * and paths holding a NUL byte. Disk figures are checked against each other, not exact values,
 * since the file system is not known.
 */
#include "internal/common/fileHelpers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/testsupport/testsupport.hpp"

namespace common {
namespace {

namespace fs = std::filesystem;

// The tests' own folder (the fixture's name is the test suite's).
class TempDir : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return tmp_ / name; }

  testsupport::TempDir tmp_{"commonTest"};
  // Declared after tmp_, so it is initialised after the folder exists.
  const fs::path dir_{tmp_.Path()};
};

TEST_F(TempDir, FileAndDirExistence) {
  std::ofstream(path("file")) << "x";
  fs::create_directory(path("dir"));
  fs::create_symlink(path("file"), path("linkToFile"));
  fs::create_symlink(path("dir"), path("linkToDir"));
  // stat follows the link to nothing, so this reads as neither file nor directory.
  fs::create_symlink(path("missing"), path("danglingLink"));

  // "file/below" makes stat fail because "file" is not a directory, which also reads as absent.
  const struct {
    const char* name;
    bool file;
    bool dir;
  } cases[] = {
      {"file", true, false},        {"dir", false, true},       {"missing", false, false},
      {"linkToFile", true, false},  {"linkToDir", false, true}, {"danglingLink", false, false},
      {"file/below", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(path(c.name)), c.file) << c.name;
    EXPECT_EQ(DirExists(path(c.name)), c.dir) << c.name;
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(DirExists(""));
}

TEST_F(TempDir, DiskUsageFigures) {
  DiskUsage usage;
  usage.Init(dir_.string());
  EXPECT_GT(usage.Total, 0u);
  EXPECT_LE(usage.Free, usage.Total);
  EXPECT_LE(usage.Available, usage.Free);
  EXPECT_EQ(usage.Used, usage.Total - usage.Free);

  // The same file system seen through a file in it.
  std::ofstream(path("file")) << "x";
  DiskUsage viaFile;
  viaFile.Init(path("file"));
  EXPECT_EQ(viaFile.Total, usage.Total);
}

TEST_F(TempDir, DiskUsageOfMissingPathIsAllZero) {
  // Nonzero starting figures show that a failed Init resets them.
  DiskUsage usage{1, 2, 3, 4};
  usage.Init(path("missing"));
  EXPECT_EQ(usage, DiskUsage{});
}

// "<dir>\0x" must not be taken for "<dir>", which exists and holds a file.
TEST_F(TempDir, APathHoldingANulByteNamesNothing) {
  using namespace std::string_literals;
  std::ofstream(path("file")) << "x";
  // The s suffix keeps the NUL and "x" in the string.
  for (const std::string& p : {dir_.string() + "\0x"s, path("file") + "\0x"s}) {
    EXPECT_FALSE(FileExists(p));
    EXPECT_FALSE(DirExists(p));
    DiskUsage usage{1, 2, 3, 4};
    usage.Init(p);
    EXPECT_EQ(usage, DiskUsage{});
  }
}

}  // namespace
}  // namespace common
