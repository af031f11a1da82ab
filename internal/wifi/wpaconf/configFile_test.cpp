/*
 * Runs WriteConfigFile and ReadStationFile on real files in a temporary folder. The tests check
 * content, mode and inode, and that the folder lists no leftover temporary file. They cover
 * replacing over a file, a symbolic link and a folder, a missing parent, names holding a NUL byte,
 * and the station file's size limit and refusals.
 */
#include "internal/wifi/wpaconf/configFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/osError.hpp"

namespace wpaconf {
namespace {

namespace fs = std::filesystem;

// Reads the file in binary mode, so CR bytes come back as written.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const std::string& path, const std::string& data) {
  // trunc makes a second write to the same path replace the content instead of adding to it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// The umask set for the test's lifetime and put back afterwards.
class UmaskGuard {
 public:
  // umask returns the mask it replaces, and the destructor puts that mask back.
  explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// The names in the folder, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    out.push_back(e.path().filename().string());
  }
  // Sorted because directory_iterator gives no fixed order.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WriteConfigFile, CreatesTheFileOwnerOnlyWithLfLineEnds) {
  // With umask 0, a 0600 result can only come from the writer setting the mode.
  const UmaskGuard mask(0);
  testsupport::TempDir dir;
  const std::string path = dir / "wpa_supplicant.conf";
  ASSERT_EQ(WriteConfigFile(path, "a\r\nb\rc\n\r\n"), helpers::Error{});
  // Only CR LF pairs become LF: a lone CR stays, and "\n\r\n" becomes "\n\n".
  EXPECT_EQ(readAll(path), "a\nb\rc\n\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A single entry shows the temporary file was renamed, not left behind.
  EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{"wpa_supplicant.conf"});
}

TEST(WriteConfigFile, ReplacesAnExistingFileWhole) {
  const UmaskGuard mask(0);
  testsupport::TempDir dir;
  const std::string path = dir / "wpa_supplicant.conf";
  writeAll(path, std::string(1000, 'x'));
  // The old file is made 0666 so the test can see the writer bring the mode back to 0600.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  ASSERT_EQ(WriteConfigFile(path, "new"), helpers::Error{});
  EXPECT_EQ(readAll(path), "new");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  // A new file renamed into place, not the old one rewritten: a reader never sees a part.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{"wpa_supplicant.conf"});
}

TEST(WriteConfigFile, ReplacesALinkInsteadOfFollowingIt) {
  testsupport::TempDir dir;
  const std::string victim = dir / "victim";
  writeAll(victim, "keep");
  const std::string path = dir / "wpa_supplicant.conf";
  // path is a symbolic link to victim, so writing through it would change victim.
  ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);

  ASSERT_EQ(WriteConfigFile(path, "new"), helpers::Error{});
  // victim still reads "keep", and path is now a regular file, so the rename replaced the link
  // itself.
  EXPECT_EQ(readAll(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(readAll(path), "new");
}

TEST(WriteConfigFile, FailureLeavesTheTargetAndNoTemporaryFile) {
  testsupport::TempDir dir;
  // A folder at the target's name: the rename fails.
  const std::string path = dir / "wpa_supplicant.conf";
  // A folder at the target's name makes the final rename fail, after the temporary file was
  // written.
  ASSERT_TRUE(fs::create_directory(path));
  const helpers::Error err = WriteConfigFile(path, "new");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("rename "), std::string::npos) << err.Message();
  EXPECT_TRUE(fs::is_directory(path));
  // The folder still exists and no temporary file is left beside it.
  EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{"wpa_supplicant.conf"});

  // A missing folder: nothing can be created.
  const helpers::Error missing = WriteConfigFile(dir / "none/wpa_supplicant.conf", "new");
  ASSERT_TRUE(missing);
  // With no parent folder the temporary file cannot be created, so the error names the open step.
  EXPECT_NE(missing.Message().find("open "), std::string::npos) << missing.Message();
}

// A name holding a NUL byte is refused before anything is created: cut at the byte,
// "<dir>/XXXXXX\0/x" would give mkostemp the template "<dir>/XXXXXX" and the rename the
// target "<dir>/XXXXXX", a file written outside the folder meant.
TEST(WriteConfigFile, APathHoldingANulByteIsRefusedNotCut) {
  using namespace std::string_literals;
  testsupport::TempDir dir;
  // One name has the NUL byte inside the folder part and one after the file name. Both must be
  // refused.
  for (const std::string& path :
       {dir / "XXXXXX" + "\0/wpa_supplicant.ap"s, dir / "wpa_supplicant.conf" + "\0x"s}) {
    const helpers::Error err = WriteConfigFile(path, "new");
    EXPECT_TRUE(helpers::Is(err, helpers::ErrNulByte)) << err.Message();
    // The folder stays empty: nothing was created for either name.
    EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{});
  }
}

TEST(ReadStationFile, ReadsARegularFileWhole) {
  testsupport::TempDir dir;
  const std::string path = dir / "wpa_supplicant.conf";
  // Exactly kMaxImportedStationFileSize bytes (the limit minus 2, plus CR LF) is still accepted.
  const std::string content = std::string(kMaxImportedStationFileSize - 2, 'x') + "\r\n";
  writeAll(path, content);
  const auto got = ReadStationFile(path);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, content);  // as it is: line ends are the writer's business

  writeAll(path, "");
  // An empty file reads as an empty string, not as an error.
  const auto empty = ReadStationFile(path);
  ASSERT_TRUE(empty.has_value()) << empty.error().Message();
  EXPECT_EQ(*empty, "");
}

TEST(ReadStationFile, Refusals) {
  testsupport::TempDir dir;
  const std::string regular = dir / "regular";
  writeAll(regular, "network={}\n");
  const std::string link = dir / "link";
  ASSERT_EQ(::symlink(regular.c_str(), link.c_str()), 0);
  const std::string folder = dir / "folder";
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string fifo = dir / "fifo";
  // The FIFO must be refused without being opened, since opening one for reading blocks until a
  // writer appears.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir / "big";
  // One byte over the limit.
  writeAll(big, std::string(kMaxImportedStationFileSize + 1, 'x'));

  struct Case {
    const char* name;
    std::string path;
    helpers::Error want;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"symbolic link", link, ErrSymbolicLink, "open " + link + ": is a symbolic link"},
      {"folder", folder, ErrNotRegular, "read " + folder + ": not a regular file"},
      {"FIFO", fifo, ErrNotRegular, "read " + fifo + ": not a regular file"},
      {"60 KiB + 1", big, ErrFileTooLarge, "read " + big + ": larger than 61440 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = ReadStationFile(c.path);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(helpers::Is(got.error(), c.want)) << got.error().Message();
    EXPECT_EQ(got.error().Message(), c.message);
  }

  const auto missing = ReadStationFile(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  // The system's cause appears in the message in lower case.
  EXPECT_EQ(missing.error().Message(), "open " + (dir / "missing") + ": no such file or directory");
}

}  // namespace
}  // namespace wpaconf
