// Reading a bounded regular file: its content whole up to the limit, and a link, a folder,
// a FIFO, a file past the limit or a missing file refused with their errors. A FIFO is
// never opened (an open could wait for a writer, and a device node's open has effects).
#include "internal/platform/fileRead.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "internal/platform/uniqueFd.hpp"
#include "internal/testsupport/standIns.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace platform {
namespace {

constexpr std::size_t kLimit = 100;

class ReadRegularFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  testsupport::TempDir dir_{"fileRead"};
};

TEST_F(ReadRegularFileTest, ReadsTheWholeFileUpToTheLimit) {
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"short", "network={}\r\n"},
      {"binary", std::string("a\0b\xff", 4)},
      {"exactly the limit", std::string(kLimit, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileReadFacts facts;
    const auto got = ReadRegularFile(Write(c.name, c.content), kLimit, &facts);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, c.content);
    EXPECT_EQ(facts.size, c.content.size());
    EXPECT_EQ(facts.readErrno, 0);
  }
}

TEST_F(ReadRegularFileTest, RefusesWhatIsNotABoundedRegularFile) {
  const std::string target = Write("target", "secret");
  const std::string link = dir_ / "link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string danglingLink = dir_ / "dangling";
  ASSERT_EQ(::symlink((dir_ / "none").c_str(), danglingLink.c_str()), 0);
  const std::string folder = dir_ / "folder";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = Write("large", std::string(kLimit + 1, 'x'));
  const std::string missing = dir_ / "missing";

  const struct {
    const char* name;
    std::string path;
    helpers::Error kind;  // none: a failure of the system, by its text alone
    std::string message;
    std::uint64_t size;
  } cases[] = {
      {"link", link, ErrSymbolicLink, "open " + link + ": is a symbolic link", 0},
      {"dangling link", danglingLink, ErrSymbolicLink,
       "open " + danglingLink + ": is a symbolic link", 0},
      {"folder", folder, ErrNotRegular, "read " + folder + ": not a regular file", 0},
      {"FIFO", fifo, ErrNotRegular, "read " + fifo + ": not a regular file", 0},
      {"one byte too many", large, ErrTooLarge, "read " + large + ": larger than 100 bytes",
       kLimit + 1},
      {"missing", missing, {}, "open " + missing + ": no such file or directory", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileReadFacts facts;
    const auto got = ReadRegularFile(c.path, kLimit, &facts);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), c.message);
    for (const helpers::Error& kind : {ErrSymbolicLink, ErrNotRegular, ErrTooLarge}) {
      EXPECT_EQ(helpers::Is(got.error(), kind), kind == c.kind) << kind.Message();
    }
    EXPECT_EQ(facts.size, c.size);
    EXPECT_EQ(facts.readErrno, 0);
    EXPECT_EQ(facts.openErrno, c.path == missing ? ENOENT : 0);
  }
  // The limit is the caller's: the same file is read under a larger one.
  EXPECT_TRUE(ReadRegularFile(large, kLimit + 1).has_value());
}

// A FIFO is refused from its status alone: never opened, so nothing waits for a writer and a
// process waiting at the other end sees no reader come.
TEST_F(ReadRegularFileTest, NeverOpensAFifo) {
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch.Valid());
  ASSERT_GE(::inotify_add_watch(watch.Get(), fifo.c_str(), IN_OPEN), 0);

  const auto got = ReadRegularFile(fifo, kLimit);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(helpers::Is(got.error(), ErrNotRegular)) << got.error().Message();
  alignas(inotify_event) char events[4096];
  EXPECT_LT(::read(watch.Get(), events, sizeof events), 0) << "the FIFO was opened";
}

// With links followed (the unit's own settings files), a link is as good as the file it
// leads to: a regular file is read, anything else is refused as that thing is, unopened. A
// file larger than the limit is refused from its size, before a byte is read.
TEST_F(ReadRegularFileTest, FollowedLinksAreTakenOnlyToABoundedRegularFile) {
  const std::string target = Write("target", "{\"Sensor\": {}}");
  const std::string folder = dir_ / "folder";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 100 MB that take no room: only the size says how large it is.
  const std::string sparse = dir_ / "sparse";
  testsupport::PlantStandIn(testsupport::StandIn::SparseFile, sparse);
  const auto linkTo = [&](const std::string& name, const std::string& to) {
    const std::string link = dir_ / name;
    EXPECT_EQ(::symlink(to.c_str(), link.c_str()), 0) << name;
    return link;
  };
  const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch.Valid());
  ASSERT_GE(::inotify_add_watch(watch.Get(), fifo.c_str(), IN_OPEN), 0);

  const struct {
    const char* name;
    std::string path;
    std::string content;  // when taken
    std::string message;  // when refused
    std::uint64_t size;
    int openErrno;
  } cases[] = {
      {"regular file", target, "{\"Sensor\": {}}", "", 14, 0},
      {"link to a regular file", linkTo("toTarget", target), "{\"Sensor\": {}}", "", 14, 0},
      {"link to a link to a regular file", linkTo("toToTarget", dir_ / "toTarget"),
       "{\"Sensor\": {}}", "", 14, 0},
      {"link to a FIFO", linkTo("toFifo", fifo), "",
       "read " + (dir_ / "toFifo") + ": not a regular file", 0, 0},
      {"link to /dev/zero", linkTo("toZero", "/dev/zero"), "",
       "read " + (dir_ / "toZero") + ": not a regular file", 0, 0},
      {"link to a folder", linkTo("toFolder", folder), "",
       "read " + (dir_ / "toFolder") + ": not a regular file", 0, 0},
      {"FIFO", fifo, "", "read " + fifo + ": not a regular file", 0, 0},
      {"100 MB sparse file", sparse, "", "read " + sparse + ": larger than 100 bytes",
       testsupport::kSparseFileSize, 0},
      {"link to the sparse file", linkTo("toSparse", sparse), "",
       "read " + (dir_ / "toSparse") + ": larger than 100 bytes", testsupport::kSparseFileSize, 0},
      {"dangling link", linkTo("dangling", dir_ / "none"), "",
       "open " + (dir_ / "dangling") + ": no such file or directory", 0, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileReadFacts facts;
    const auto got = ReadRegularFile(c.path, kLimit, &facts, Links::Follow);
    if (c.message.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(*got, c.content);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.message);
      EXPECT_FALSE(helpers::Is(got.error(), ErrSymbolicLink));
    }
    EXPECT_EQ(facts.size, c.size);
    EXPECT_EQ(facts.readErrno, 0);
    EXPECT_EQ(facts.openErrno, c.openErrno);
  }
  alignas(inotify_event) char events[4096];
  EXPECT_LT(::read(watch.Get(), events, sizeof events), 0) << "the FIFO was opened";

  // The settings reader is this, with a limit of 1 MiB.
  EXPECT_EQ(ReadSettingsFile(dir_ / "toTarget").value_or(""), "{\"Sensor\": {}}");
  const auto large = ReadSettingsFile(sparse);
  ASSERT_FALSE(large.has_value());
  EXPECT_EQ(large.error().Message(), "read " + sparse + ": larger than 1048576 bytes");
}

}  // namespace
}  // namespace platform
