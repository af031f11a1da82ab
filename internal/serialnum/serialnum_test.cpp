#include "internal/serialnum/serialnum.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/standIns.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace serialnum {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// A device tree in a temporary directory: usb/, user/ and etc/.
class Serials : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "usb");
    fs::create_directories(root_ / "user");
    fs::create_directories(root_ / "etc");
    // Debug level is needed because the "SOM serial number" and "Box serial number" lines asserted
    // below are logged at debug.
    log_.SetLevel(logging::LogLevel::DEBUG);
  }

  std::string path(const std::string& rel) const { return (root_ / rel).string(); }
  void write(const std::string& rel, const std::string& text) {
    // Binary mode with truncation writes the text byte for byte, so "\r\n" and a missing final
    // newline reach the file as given.
    std::ofstream(path(rel), std::ios::binary | std::ios::trunc) << text;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& rel) const { return fs::exists(path(rel)); }
  std::vector<std::string> userFiles() const { return testsupport::NamesIn(path("user")); }

  // The fields are positional: boxsource, boxdest, somdest, hostnameFile.
  Paths paths() const {
    return Paths{path("usb/boxSerial.txt"), path("user/boxSerial.txt"), path("user/serial"),
                 path("etc/hostname")};
  }
  std::vector<std::string> messages() const { return sink_.Messages(); }

  // dir_ must be declared before root_, and sink_ and clock_ before log_, because members
  // initialise in declaration order and each later one reads an earlier one.
  testsupport::TempDir dir_{"serialnumTest"};
  const fs::path root_{dir_.Path()};
  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
};

// Limits the size of files this process writes while in scope, so that a write fails
// part-way with "file too large".
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // SIGXFSZ is ignored so that crossing the limit makes the write fail with "file too large"
    // instead of killing the test process. Only the soft limit is lowered.
    old_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lim = saved_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  // The limit and signal handler are restored so later writes in the same test run unlimited.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  void (*old_)(int) = SIG_DFL;
};

TEST_F(Serials, BoxSerialOnAStickIsMovedWhenThePartitionHasNone) {
  write("usb/boxSerial.txt", "ABC-123\n");
  write("user/serial", " SOM42 \n");
  write("etc/hostname", "localhost\n");

  // Setting the umask to 0 makes the 0644 check below reflect the mode given to ReplaceFile rather
  // than the process umask.
  const mode_t old = ::umask(0);
  const SerialNumber sn(&log_, paths());
  ::umask(old);

  EXPECT_EQ(sn.Box(), "ABC-123");
  EXPECT_EQ(sn.SOM(), "SOM42");
  EXPECT_EQ(sn.FCC(), "FCC-ID-NOT-SET");
  // The file is moved as it was; only the value is trimmed.
  EXPECT_FALSE(exists("usb/boxSerial.txt"));
  EXPECT_EQ(read("user/boxSerial.txt"), "ABC-123\n");
  EXPECT_EQ(fs::status(path("user/boxSerial.txt")).permissions(), fs::perms(0644));
  // Only the moved file and the module serial are left, which checks that no temporary file stays
  // behind.
  EXPECT_THAT(userFiles(), ElementsAre("boxSerial.txt", "serial"));
  EXPECT_EQ(read("etc/hostname"), "ABC-123");
  // The module serial is read and logged before the move, and the box serial last.
  EXPECT_THAT(messages(), ElementsAre("level=debug msg=SOM serial number: SOM42",
                                      "level=info msg=Moving " + path("usb/boxSerial.txt") +
                                          " to " + path("user/boxSerial.txt"),
                                      "level=debug msg=Box serial number: ABC-123"));
}

// The partition's file already exists, so no move is tried: the stick's file stays and the host
// name already matches "OLD1".
TEST_F(Serials, ASerialOnThePartitionWinsOverOneOnTheStick) {
  write("usb/boxSerial.txt", "NEW1");
  write("user/boxSerial.txt", "OLD1\n");
  write("user/serial", "SOM1");
  write("etc/hostname", "OLD1");

  const SerialNumber sn(&log_, paths(), "TEST-FCC");

  EXPECT_EQ(sn.Box(), "OLD1");
  EXPECT_EQ(sn.FCC(), "TEST-FCC");
  EXPECT_EQ(read("usb/boxSerial.txt"), "NEW1");
  EXPECT_EQ(read("user/boxSerial.txt"), "OLD1\n");
  EXPECT_FALSE(sink_.Contains("Moving"));
}

// The host name is compared with the trimmed serial exactly, so "BOX7\n" differs from "BOX7" and
// is rewritten without the newline.
TEST_F(Serials, HostnameWithATrailingNewlineIsRewrittenOnce) {
  write("user/boxSerial.txt", "BOX7\n");
  write("etc/hostname", "BOX7\n");

  EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "BOX7");
  EXPECT_EQ(read("etc/hostname"), "BOX7");

  // Now it matches: the file is not written again.
  const auto before = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // Setting the time back 24 hours and finding it unchanged after the second construction shows
  // the matching host name was not rewritten.
  fs::last_write_time(path("etc/hostname"), before);
  EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "BOX7");
  EXPECT_EQ(fs::last_write_time(path("etc/hostname")), before);
  EXPECT_FALSE(sink_.Contains("level=error"));
}

TEST_F(Serials, PartitionSerialsThatGiveNoBoxSerial) {
  const std::string refused =
      "level=error msg=box serial refused: not 1 to 32 letters, digits, "
      "'-' or '_' in " +
      path("user/boxSerial.txt");
  // Empty and whitespace-only files trim to nothing and give "<error>" without any error or
  // warning. 32 characters pass and 33 are refused. The 2000-space file fails already at the
  // 1024-byte read limit, so it gets a read warning instead of a refusal.
  const struct {
    std::string content;
    std::string box;
    std::string log;  // a message that must be logged; empty: none at warning or above
  } cases[] = {
      {"  X_y-9 \r\n", "X_y-9", ""},
      {std::string(32, 'a'), std::string(32, 'a'), ""},
      {"", "<error>", ""},
      {" \t\n \n", "<error>", ""},
      {std::string(33, 'a'), "<error>", refused},
      {"bad serial", "<error>", refused},
      {"a/../b", "<error>", refused},
      {"x;reboot", "<error>", refused},
      {"<box>", "<error>", refused},
      {"\xc3\x84"
       "BC",
       "<error>", refused},
      {"AB\nCD", "<error>", refused},
      {std::string(2000, ' '), "<error>",
       "level=warning msg=reading box serial read " + path("user/boxSerial.txt") +
           ": larger than 1024 bytes"},
  };
  write("user/serial", "SOM1");
  for (const auto& c : cases) {
    sink_.Clear();
    write("user/boxSerial.txt", c.content);
    // The host name is reset each round, so "keep" surviving shows that a refused or empty serial
    // never touches it.
    write("etc/hostname", "keep");
    EXPECT_EQ(SerialNumber(&log_, paths()).Box(), c.box) << c.content;
    if (c.box == "<error>") {
      EXPECT_EQ(read("etc/hostname"), "keep") << c.content;
    } else {
      EXPECT_EQ(read("etc/hostname"), c.box) << c.content;
    }
    if (c.log.empty()) {
      EXPECT_FALSE(sink_.Contains("level=error") || sink_.Contains("level=warning")) << c.content;
    } else {
      EXPECT_THAT(messages(), ::testing::Contains(c.log)) << c.content;
    }
    // Whatever the path, the last message is always the box serial debug line.
    EXPECT_THAT(messages().back(), HasSubstr("Box serial number: " + c.box));
  }
}

// The stick's content is checked before anything is written: the refused file stays on the stick
// and the partition stays empty.
TEST_F(Serials, ARefusedSerialOnTheStickIsNotMoved) {
  write("usb/boxSerial.txt", "evil;$(reboot)\n");
  write("etc/hostname", "keep");

  EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "<error>");

  EXPECT_EQ(read("usb/boxSerial.txt"), "evil;$(reboot)\n");
  EXPECT_THAT(userFiles(), IsEmpty());
  EXPECT_EQ(read("etc/hostname"), "keep");
  EXPECT_THAT(messages(), ::testing::Contains("level=error msg=box serial refused: not 1 to 32 "
                                              "letters, digits, '-' or '_' in " +
                                              path("usb/boxSerial.txt")));
}

TEST_F(Serials, AFailedMoveLeavesNothingOnThePartitionAndTheStickAsItWas) {
  const std::string src = path("usb/boxSerial.txt");
  const std::string dst = path("user/boxSerial.txt");
  const std::string prefix = "level=error msg=moving box serial failed. ";

  // The write fails part-way.
  write("usb/boxSerial.txt", "ABCDEFGH");
  {
    // With a 4-byte limit, writing the 8-byte serial to the temporary file beside the destination
    // fails. The regex allows its six random characters, and the empty partition shows it was
    // removed.
    FileSizeLimit limit(4);
    EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "<error>");
  }
  EXPECT_EQ(read("usb/boxSerial.txt"), "ABCDEFGH");
  EXPECT_THAT(userFiles(), IsEmpty());
  EXPECT_THAT(messages(), ::testing::Contains(MatchesRegex(
                              prefix + "copying from " + src + " to " + dst + ": write " +
                              path("user/") + R"(\.boxSerial\.txt\.\w{6}: file too large)")));

  // The stick's file cannot be read.
  sink_.Clear();
  fs::remove(src);
  // A directory at the source name opens but is refused as not a regular file, so the error is
  // wrapped as "copying from" rather than "opening".
  fs::create_directory(src);
  EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "<error>");
  EXPECT_THAT(userFiles(), IsEmpty());
  EXPECT_THAT(messages(), ::testing::Contains(prefix + "copying from " + src + " to " + dst +
                                              ": read " + src + ": not a regular file"));

  // A pipe in its place neither blocks nor is copied.
  sink_.Clear();
  fs::remove(src);
  // A pipe is refused without being opened for reading, so construction does not wait for a
  // writer.
  ASSERT_EQ(::mkfifo(src.c_str(), 0644), 0);
  EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "<error>");
  EXPECT_THAT(userFiles(), IsEmpty());
  EXPECT_THAT(messages(), ::testing::Contains(prefix + "copying from " + src + " to " + dst +
                                              ": read " + src + ": not a regular file"));
  fs::remove(src);

  // A file on the stick is taken only as itself: a link is not followed.
  sink_.Clear();
  write("elsewhere", "ABC");
  // The symbolic link error is wrapped as "opening", and the linked file's content "ABC" is not
  // moved.
  ASSERT_EQ(::symlink(path("elsewhere").c_str(), src.c_str()), 0);
  EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "<error>");
  EXPECT_THAT(userFiles(), IsEmpty());
  EXPECT_THAT(messages(), ::testing::Contains(prefix + "opening " + src + ": open " + src +
                                              ": is a symbolic link"));
  fs::remove(src);

  // The partition's directory is missing.
  sink_.Clear();
  write("usb/boxSerial.txt", "ABC");
  // With the user directory gone the destination does not exist, so a move is tried. Creating the
  // temporary file fails, which is wrapped as "creating", and the stick keeps its file.
  fs::remove_all(root_ / "user");
  EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "<error>");
  EXPECT_EQ(read("usb/boxSerial.txt"), "ABC");
  EXPECT_THAT(messages(),
              ::testing::Contains(prefix + "creating " + dst + ": open " + path("user/") +
                                  ".boxSerial.txt.XXXXXX: no such file or directory"));
}

TEST_F(Serials, MissingFilesAndFailedHostnameWrites) {
  // Nothing at all: no module serial, no box serial, and no host name file is created.
  {
    const SerialNumber sn(&log_, paths());
    EXPECT_EQ(sn.SOM(), "");
    EXPECT_EQ(sn.Box(), "<error>");
  }
  // With no box serial, setUpBox returns before the host name step, so no host name file is
  // created.
  EXPECT_THAT(messages(),
              ElementsAre("level=warning msg=reading som serial open " + path("user/serial") +
                              ": no such file or directory",
                          "level=debug msg=SOM serial number: ",
                          "level=warning msg=reading box serial open " +
                              path("user/boxSerial.txt") + ": no such file or directory",
                          "level=debug msg=Box serial number: <error>"));

  // A missing host name file reads as not found rather than too large, so it is left absent
  // instead of created.
  write("user/boxSerial.txt", "BOX12345");
  EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "BOX12345");
  EXPECT_FALSE(exists("etc/hostname"));

  // The host name cannot be written: logged, the serial still stands.
  sink_.Clear();
  write("etc/hostname", "old");
  {
    // The 2-byte limit fails the host name's temporary write. The serial is still returned, the
    // old host name stays, and the temporary file is removed, leaving only "hostname" in etc.
    FileSizeLimit limit(2);
    EXPECT_EQ(SerialNumber(&log_, paths()).Box(), "BOX12345");
  }
  EXPECT_THAT(messages(), ::testing::Contains(MatchesRegex(
                              "level=error msg=Trying to make hostname match box serial write " +
                              path("etc/") + R"(\.hostname\.\w{6}: file too large)")));
  EXPECT_EQ(read("etc/hostname"), "old");
  EXPECT_THAT(testsupport::NamesIn(path("etc")), ElementsAre("hostname"));
}

// Whatever stands at the name of a serial file or the host name file on the unit, reading
// it neither waits nor reads without end: only a regular file of a bounded size, or a link
// to one, is read; anything else is as unreadable, and the host name is left alone.
TEST_F(Serials, OnlyBoundedRegularFilesAreRead) {
  write("elsewhere", "SOM9");
  for (const testsupport::StandInCase& c : testsupport::kStandIns) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("user/serial"));
    fs::remove_all(path("etc/hostname"));
    testsupport::PlantStandIn(c.kind, path("user/serial"), path("elsewhere"));
    testsupport::PlantStandIn(c.kind, path("etc/hostname"), path("elsewhere"));
    write("user/boxSerial.txt", "BOX1");
    sink_.Clear();
    std::string som;
    // Construction runs inside ExpectReturns, which matches this test's claim that reading never
    // waits on what stands at the name.
    testsupport::ExpectReturns([&] { som = SerialNumber(&log_, paths()).SOM(); },
                               path("user/serial"));
    switch (c.kind) {
      // Reading follows the link, so the module serial is the target's "SOM9". The host name read
      // through the link does not match "BOX1", so a new file is renamed over the link, leaving
      // the target unchanged.
      case testsupport::StandIn::LinkToFile:
        EXPECT_EQ(som, "SOM9");
        // The link's file did not match: the link is replaced, its file left as it was.
        EXPECT_EQ(read("etc/hostname"), "BOX1");
        EXPECT_FALSE(fs::is_symlink(path("etc/hostname")));
        EXPECT_EQ(read("elsewhere"), "SOM9");
        break;
      // The module serial's read exceeds 1024 bytes. The host name read fails as too large, which
      // is the one read failure that leads to a rewrite.
      case testsupport::StandIn::SparseFile:
        EXPECT_EQ(som, "");
        EXPECT_THAT(messages(),
                    ::testing::Contains("level=warning msg=reading som serial read " +
                                        path("user/serial") + ": larger than 1024 bytes"));
        // Too long to match: rewritten.
        EXPECT_EQ(read("etc/hostname"), "BOX1");
        break;
      default:
        EXPECT_EQ(som, "");
        EXPECT_THAT(messages(), ::testing::Contains("level=warning msg=reading som serial read " +
                                                    path("user/serial") + ": not a regular file"));
        EXPECT_FALSE(fs::is_regular_file(path("etc/hostname")));
        break;
    }
  }
}

TEST_F(Serials, WithoutALoggerNothingIsLogged) {
  // A null logger takes every logging path silently: the refused stick serial still gives
  // "<error>" and the missing module serial stays empty.
  write("usb/boxSerial.txt", "not valid");
  const SerialNumber sn(nullptr, paths());
  EXPECT_EQ(sn.Box(), "<error>");
  EXPECT_EQ(sn.SOM(), "");
}

}  // namespace
}  // namespace serialnum
