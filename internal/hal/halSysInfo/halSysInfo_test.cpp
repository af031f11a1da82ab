/*
 * Drives SysInfo against a scripted command runner, a versions file in a per-test temporary
 * directory, and a kernel-release function that returns the fixture's release_. Each test checks
 * both the returned text and the exact log lines captured in a memory sink. Failure cases clear
 * the sink first, so each case expects only its own messages.
 */
#include "internal/hal/halSysInfo/halSysInfo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/standIns.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace halSysInfo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A successful run: the given output, status 0 and an empty error.
platform::CommandResult answer(std::string output) {
  return {std::move(output), 0, {}};
}

// A SysInfo on a scripted command runner, a versions file in a temporary directory and a
// kernel release of the test's choosing.
class SysInfoTest : public ::testing::Test {
 protected:
  // Truncates the file, so each call replaces its whole content; binary mode keeps "\r\n" exactly
  // as written.
  void writeVersions(const std::string& text) {
    std::ofstream(versionsPath(), std::ios::binary | std::ios::trunc) << text;
  }
  std::string versionsPath() const { return (dir_ / "sw-versions").string(); }
  // The lambda reads release_ at call time, so assigning release_ changes what the next
  // RootfsVersion sees.
  SysInfo info() {
    return SysInfo(log_, runner_, versionsPath(), [this] { return release_; });
  }
  std::vector<std::string> messages() const { return sink_.Messages(); }

  testsupport::TempDir tmp_{"halSysInfoTest"};
  const fs::path dir_{tmp_.Path()};
  testsupport::FakeCommandRunner runner_;
  helpers::Result<std::string> release_ = std::string("5.15.71+gabcdef");
  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
};

TEST_F(SysInfoTest, BoardRevisionIsTheToolsNumber) {
  // Whitespace on either side and a leading '+' are accepted, so "+7\r\n" reads as 7.
  const struct {
    std::string output;
    int revision;
  } cases[] = {{"3\n", 3}, {"0", 0}, {" 15 \n", 15}, {"+7\r\n", 7}};
  for (const auto& c : cases) {
    runner_.On({"hv-hwid"}, answer(c.output));
    const auto rev = info().HardwareBoardRevision();
    ASSERT_TRUE(rev) << c.output << ": " << rev.error().Message();
    EXPECT_EQ(*rev, c.revision) << c.output;
  }
  // Every call ran hv-hwid with no arguments, and no successful call logged anything.
  EXPECT_THAT(runner_.CallLines(), ::testing::Each(std::string("hv-hwid")));
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(SysInfoTest, BoardRevisionFailuresAreLoggedAndNamed) {
  // 16 and -1 parse but fall outside 0-15, so their lines carry no cause, while unparsable text
  // adds the parser's message; a nonzero exit or a failed start gives ErrRead with the runner's
  // error.
  const struct {
    platform::CommandResult result;
    helpers::Error err;
    std::string logged;
  } cases[] = {
      {answer("16\n"), ErrDecode, "level=error msg=Error decoding hardware revision (16):"},
      {answer("-1"), ErrDecode, "level=error msg=Error decoding hardware revision (-1):"},
      {answer("rev B\n"), ErrDecode,
       "level=error msg=Error decoding hardware revision (rev B): strconv.Atoi: parsing "
       "\"rev B\": invalid syntax"},
      {answer(""), ErrDecode,
       "level=error msg=Error decoding hardware revision (): strconv.Atoi: parsing \"\": "
       "invalid syntax"},
      {testsupport::ExitWith(1, "no eeprom\n"), ErrRead,
       "level=error msg=Could not read hardware revision: exit status 1"},
      {{"", -1, helpers::Error::New("starting hv-hwid: No such file or directory")},
       ErrRead,
       "level=error msg=Could not read hardware revision: starting hv-hwid: No such file or "
       "directory"},
  };
  for (const auto& c : cases) {
    // Cleared per case, so ElementsAre sees only the single line of this case.
    sink_.Clear();
    runner_.On({"hv-hwid"}, c.result);
    const auto rev = info().HardwareBoardRevision();
    ASSERT_FALSE(rev) << c.logged;
    EXPECT_EQ(rev.error(), c.err) << c.logged;
    EXPECT_THAT(messages(), ElementsAre(c.logged));
  }
  EXPECT_EQ(ErrRead.Message(), "<Read Error>");
  EXPECT_EQ(ErrDecode.Message(), "<Decode Error>");
}

TEST_F(SysInfoTest, BootloaderVersionIsCleanedUp) {
  // The fourth case mixes control bytes, bytes above 126 and a CR into the version; all of them
  // are dropped.
  const struct {
    std::string output;
    std::string version;
  } cases[] = {
      {"uboot-version=2021.04-1.0\n", "2021.04-1.0"},
      {"uboot-version=", "-"},
      {"uboot-version=\n\t \n", "-"},
      {"uboot-version=2021.04\x01\x1b-1.0\xc3\xa9\x7f\r\n", "2021.04-1.0"},
      {"uboot-version= 2022.01 \n", "2022.01"},
      // Only a leading key is removed.
      {"x uboot-version=1", "x uboot-version=1"},
  };
  for (const auto& c : cases) {
    runner_.On({"fw_printenv"}, answer(c.output));
    EXPECT_EQ(info().BootloaderVersion(), c.version) << c.output;
  }
  // The tool is asked for the one variable by name.
  EXPECT_EQ(runner_.CallLines().front(), "fw_printenv uboot-version");
  EXPECT_THAT(messages(), IsEmpty());

  // A nonzero exit gives "n/a" and one error line; the tool's own output does not appear in it.
  runner_.On({"fw_printenv"},
             testsupport::ExitWith(1, "## Error: \"uboot-version\" not defined\n"));
  EXPECT_EQ(info().BootloaderVersion(), "n/a");
  EXPECT_THAT(messages(),
              ElementsAre("level=error msg=Could not read uboot-version: exit status 1"));
}

TEST_F(SysInfoTest, RootfsVersionJoinsTheVersionsFileAndTheKernel) {
  // The default release "5.15.71+gabcdef" supplies "5.15.71" to every case, and "-" as the file
  // means no file is written.
  const struct {
    const char* what;
    std::string file;  // "-" for no file
    std::string version;
  } cases[] = {
      {"plain", "rootfs 2.3.1\n", "2.3.1/5.15.71"},
      {"no file", "-", "--/5.15.71"},
      {"no rootfs line", "bootloader 2021.04\nkernel 5.15\n", "--/5.15.71"},
      {"last line wins", "rootfs 1.0\nbootloader 2021.04\n  rootfs 2.0 extra\r\nrootfs 3.0\n",
       "3.0/5.15.71"},
      {"first word after the key", "  rootfs   4.5.6 built today  \n", "4.5.6/5.15.71"},
      {"key inside a word", "hv-rootfs-image 7.0\n", "-image/5.15.71"},
      {"key without a version", "rootfs 1.0\nrootfs\n", "/5.15.71"},
  };
  for (const auto& c : cases) {
    // Removed first, so a "-" case really finds no file left from the previous case.
    fs::remove(versionsPath());
    if (c.file != "-") {
      writeVersions(c.file);
    }
    EXPECT_EQ(info().RootfsVersion(), c.version) << c.what;
  }
  EXPECT_THAT(messages(), IsEmpty());
}

// Whatever stands at the versions file's name, reading it neither waits nor reads without
// end: anything but a regular file of at most 1 MiB (or a link to one) is logged and leaves
// the placeholder.
TEST_F(SysInfoTest, RootfsVersionReadsOnlyABoundedRegularFile) {
  const std::string target = (dir_ / "elsewhere").string();
  std::ofstream(target, std::ios::binary) << "rootfs 2.3.1\n";
  for (const testsupport::StandInCase& c : testsupport::kStandIns) {
    SCOPED_TRACE(c.name);
    fs::remove_all(versionsPath());
    testsupport::PlantStandIn(c.kind, versionsPath(), target);
    sink_.Clear();
    std::string version;
    testsupport::ExpectReturns([&] { version = info().RootfsVersion(); }, versionsPath());
    // A link to a regular file is followed and read normally, with nothing logged.
    if (c.kind == testsupport::StandIn::LinkToFile) {
      EXPECT_EQ(version, "2.3.1/5.15.71");
      EXPECT_THAT(messages(), IsEmpty());
      continue;
    }
    EXPECT_EQ(version, "--/5.15.71");
    EXPECT_THAT(
        messages(),
        ElementsAre("level=error msg=Could not read rootfs version: read " + versionsPath() + ": " +
                    (c.kind == testsupport::StandIn::SparseFile ? "larger than 1048576 bytes"
                                                                : "not a regular file")));
  }
}

TEST_F(SysInfoTest, RootfsVersionKernelPart) {
  writeVersions("rootfs 2.3.1\n");
  // Everything from the first '+' is dropped and the rest trimmed, so "6.1.0 +dirty+x" gives
  // "6.1.0" and "+abc" leaves the kernel part empty.
  const struct {
    std::string release;
    std::string version;
  } cases[] = {
      {"5.15.71", "2.3.1/5.15.71"},
      {"6.1.0 +dirty+x", "2.3.1/6.1.0"},
      {"+abc", "2.3.1/"},
  };
  for (const auto& c : cases) {
    release_ = c.release;
    EXPECT_EQ(info().RootfsVersion(), c.version) << c.release;
  }

  // A failing release function gives "---" and logs its error, while the rootfs part is still read
  // from the file.
  release_ = helpers::Fail(helpers::Error::New("uname: operation not permitted"));
  EXPECT_EQ(info().RootfsVersion(), "2.3.1/---");
  EXPECT_THAT(messages(), ElementsAre("level=error msg=Could not read kernel version: uname: "
                                      "operation not permitted"));
}

// Runs the real uname, so it checks only that some non-empty release comes back.
TEST(UnameRelease, IsTheRunningKernels) {
  const auto r = UnameRelease();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->empty());
}

}  // namespace
}  // namespace halSysInfo
