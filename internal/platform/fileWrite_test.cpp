// Replacing a file by way of a temporary file and a rename: whatever stands at the name (a
// FIFO nobody reads, a link, a large file) gives way to a regular file with the data and the
// mode asked for, without waiting and without writing through a link; a failure leaves the
// old entry and no temporary file. Each write runs in a forked child with a time limit, so
// a write that waits (on a FIFO) fails the test instead of hanging it.
#include "internal/platform/fileWrite.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "internal/testsupport/standIns.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/files.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kChildLimit{30};

// ReplaceFile in a forked child whose umask lets no permission through (and whose files
// may grow to at most sizeLimit bytes): the error's text, empty for none.
std::string replaceInChild(const std::string& path, std::string_view data, mode_t mode,
                           std::optional<unsigned long> sizeLimit = std::nullopt) {
  return testsupport::RunInChild(
      [&] {
        ::umask(0777);
        if (sizeLimit) {
          testsupport::LimitFileSize(*sizeLimit);
        }
        return ReplaceFile(path, data, mode).Message();
      },
      kChildLimit);
}

// The text with the random letters of the temporary name after `prefix` shown as XXXXXX.
std::string withPattern(std::string text, const std::string& prefix) {
  if (const auto at = text.find(prefix); at != std::string::npos) {
    text.replace(at + prefix.size(), 6, "XXXXXX");
  }
  return text;
}

TEST(ReplaceFile, PutsARegularFileInPlaceOfWhateverStandsAtTheName) {
  const testsupport::TempDir dir("replaceFile");
  const std::string path = dir / "marker";
  const std::string target = dir / "target";
  ASSERT_FALSE(WriteWholeFile(target, "keep", 0600));

  struct Case {
    const char* name;
    std::optional<testsupport::StandIn> kind;  // none: nothing at the name
  };
  std::vector<Case> cases = {{"nothing", std::nullopt}};
  for (const testsupport::StandInCase& c : testsupport::kStandIns) {
    if (c.kind != testsupport::StandIn::Folder) {  // a failure, below
      cases.push_back({c.name, c.kind});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    if (c.kind) {
      testsupport::PlantStandIn(*c.kind, path, target);
    }
    EXPECT_EQ(replaceInChild(path, "12", 0640), "");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (!S_ISREG(st.st_mode)) {  // still a FIFO, which would not be read
      ADD_FAILURE() << "not replaced by a regular file";
      continue;
    }
    EXPECT_EQ(st.st_mode & 07777, 0640U) << "the mode asked for, whatever the umask";
    EXPECT_EQ(helpers::ReadFile(path, 100).value_or("?"), "12");
    EXPECT_EQ(helpers::ReadFile(target, 100).value_or("?"), "keep") << "written through a link";
    EXPECT_EQ(testsupport::NamesIn(dir.Path()), (std::vector<std::string>{"marker", "target"}));
  }
}

TEST(ReplaceFile, AFailureLeavesTheOldEntryAndNoTemporaryFile) {
  const testsupport::TempDir dir("replaceFileFails");
  const std::string path = dir / "f";
  const struct {
    const char* name;
    std::optional<testsupport::StandIn> old;  // none: a regular file holding "old"
    std::string path;
    std::optional<unsigned long> sizeLimit;
    std::string message;  // the temporary name's random letters as XXXXXX
  } cases[] = {
      {"a folder at the name", testsupport::StandIn::Folder, path, std::nullopt,
       "rename " + (dir / ".f.XXXXXX") + " " + path + ": is a directory"},
      {"a missing folder", std::nullopt, dir / "none/f", std::nullopt,
       "open " + (dir / "none/.f.XXXXXX") + ": no such file or directory"},
      {"a write that fails half-way", std::nullopt, path, 4,
       "write " + (dir / ".f.XXXXXX") + ": file too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    if (c.old) {
      testsupport::PlantStandIn(*c.old, path);
    } else {
      ASSERT_FALSE(WriteWholeFile(path, "old", 0600));
    }
    const std::string message = replaceInChild(c.path, "new content", 0644, c.sizeLimit);
    EXPECT_EQ(withPattern(message, "/.f."), c.message);
    EXPECT_EQ(testsupport::NamesIn(dir.Path()), std::vector<std::string>{"f"});
    if (c.old) {
      EXPECT_TRUE(fs::is_directory(path));
    } else {
      EXPECT_EQ(helpers::ReadFile(path, 100).value_or("?"), "old");
    }
  }
}

// Only a failure to make the new file carries ErrFileNotCreated.
TEST(ReplaceFile, AFileNotMadeIsToldApart) {
  const testsupport::TempDir dir("replaceFileKinds");
  EXPECT_TRUE(helpers::Is(ReplaceFile(dir / "none/f", "x", 0644), ErrFileNotCreated));
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  const helpers::Error renamed = ReplaceFile(dir / "folder", "x", 0644);
  ASSERT_TRUE(renamed);
  EXPECT_FALSE(helpers::Is(renamed, ErrFileNotCreated)) << renamed.Message();
}

}  // namespace
}  // namespace platform
