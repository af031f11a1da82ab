// The file handler: the description taken out by the real cpio through a pipe, bounded, into
// a fresh private folder and nowhere else, hostile, broken and slow archives, the boot slot
// from the environment tools, and the installer's two command lines.
#include "internal/upgrade/fileHandler.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/recordingLogger.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/upgrade/bootSlot.hpp"
#include "internal/upgrade/swupdate/testSupport.hpp"
#include "internal/upgrade/upgradeTestSupport.hpp"
#include "vorrel/helpers/files.hpp"

#include <fmt/format.h>

namespace upgrade {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MakeArchive;
using testing::WriteFile;

// A minimal description whose version is "1.4.0", the value GetUpdateInfo must report; the limit
// test pads it with '#' to an exact size, so the description text always comes first.
const std::string kDescription = "software =\n{\n\tversion = \"1.4.0\";\n};\n";

// Every entry under the folder, as paths relative to it; none when it does not exist.
std::vector<std::string> Listing(const std::string& dir) {
  // Sorted and recursive, so the check sees anything written at any depth in any order; a folder
  // that is gone and one that is empty both give an empty list, which lets the checks on tmp_ pass
  // either way.
  std::vector<std::string> out;
  if (!fs::exists(dir)) {
    return out;
  }
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    out.push_back(fs::relative(e.path(), dir).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class FileHandlerTest : public ::testing::Test {
 protected:
  // Only the archive source and the stick are made here; tmp_ is left missing so the handler's own
  // create_directories is exercised on the first extraction.
  FileHandlerTest() {
    fs::create_directories(src_);
    fs::create_directories(stick_);
  }

  // The three time-outs are all different, so each recorded command's time-out shows which option
  // it came from: 7s for fw_printenv, 30s for cpio, 600s for the boot loader install.
  // MaxDescriptionBytes keeps its default, and the installer's command line goes into stdout_
  // rather than the real standard output.
  FileHandlerOptions Opts() {
    return {.TempDir = tmp_,
            .VerboseMarker = root_ / "verbose",
            .CommandTimeout = 7s,
            .ExtractTimeout = 30s,
            .BootloaderTimeout = 600s,
            .Stdout = &stdout_};
  }

  // An archive on the stick made of these files of src_.
  std::string Archive(const std::string& name, const std::vector<std::string>& members) {
    const std::string out = stick_ + "/" + name;
    MakeArchive(src_, out, members);
    return out;
  }

  // root_ is declared first, so it already exists when the paths below are built from it. Members
  // are initialised in declaration order, so moving it down would break them.
  testsupport::TempDir root_{"upgrade-files"};
  const std::string src_ = root_ / "src";
  const std::string stick_ = root_ / "usb";
  const std::string tmp_ = root_ / "tmp";
  std::ostringstream stdout_;
  testsupport::RecordingLogger log_;
  // A real process runner, so the tests that use it run the cpio found on PATH.
  platform::ProcessRunner real_;
};

TEST_F(FileHandlerTest, ExtractsOnlyTheMemberIntoAFreshPrivateFolder) {
  WriteFile(src_ + "/sw-description", kDescription);
  WriteFile(src_ + "/rootfs.ext4", std::string(4096, 'r'));
  const std::string archive = Archive("u.swu", {"sw-description", "rootfs.ext4"});
  // Saved to confirm that extraction never changes the working directory. cpio writes nothing
  // itself, so nothing may land relative to it.
  const fs::path cwd = fs::current_path();

  std::string firstDir;
  {
    FileHandler files(log_, real_, Opts());
    const auto got = files.ExtractFile(archive, kDescriptionName);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    firstDir = files.PrivateDir();
    EXPECT_EQ(*got, firstDir + "/sw-description");
    // The private folder comes from mkdtemp directly under TempDir, with mode 0700 and only the
    // requested member inside; rootfs.ext4 is never extracted.
    EXPECT_EQ(fs::path(firstDir).parent_path(), fs::path(tmp_));
    struct stat st {};
    ASSERT_EQ(::stat(firstDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    EXPECT_EQ(Listing(firstDir), std::vector<std::string>{"sw-description"});
    EXPECT_EQ(helpers::ReadFile(*got, 1 << 20).value_or(""), kDescription);
    EXPECT_EQ(fs::current_path(), cwd);
    const auto info = files.GetUpdateInfo(*got);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->version, "1.4.0");

    // The next extraction removes the old description first: an archive without one finds
    // none, not the old one.
    WriteFile(src_ + "/other", "x");
    // The old folder is removed before cpio runs, so a failed extraction leaves neither the old
    // description nor an empty PrivateDir behind.
    const std::string without = Archive("without.swu", {"other"});
    const auto none = files.ExtractFile(without, kDescriptionName);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().Message(), "sw-description file not found in \"" + without + "\"");
    EXPECT_FALSE(fs::exists(firstDir));
    EXPECT_EQ(files.PrivateDir(), "");
    EXPECT_EQ(Listing(tmp_), std::vector<std::string>{});

    // A description that cannot be read is removed with its folder at once.
    WriteFile(src_ + "/sw-description", "software = { };\n");
    // The source description is overwritten with one that has no version, so ExtractFile succeeds
    // but ReadDescription fails, and GetUpdateInfo removes the folder.
    const auto noVersion =
        files.ExtractFile(Archive("nov.swu", {"sw-description"}), "sw-description");
    ASSERT_TRUE(noVersion.has_value()) << noVersion.error().Message();
    EXPECT_FALSE(files.GetUpdateInfo(*noVersion).has_value());
    EXPECT_EQ(files.PrivateDir(), "");
    EXPECT_EQ(Listing(tmp_), std::vector<std::string>{});

    // A folder is left in place on purpose, so that the check after the scope proves the
    // destructor removes it.
    ASSERT_TRUE(files.ExtractFile(archive, kDescriptionName).has_value());
  }
  EXPECT_EQ(Listing(tmp_), std::vector<std::string>{});  // the destructor cleaned up
}

// Members named "../x" or with an absolute path are never written anywhere; a member named
// "../sw-description" is not the description, nor is a link, a folder or an empty file of that
// name: no link is made and nothing outside the private folder is written.
TEST_F(FileHandlerTest, HostileMembersAreNeverWritten) {
  // The archive is built from sub, with one member that climbs a level and one with an absolute
  // path. Both sources are deleted afterwards, so any file found at those places later could only
  // have come from extraction.
  fs::create_directories(src_ + "/sub");
  fs::create_directories(root_ / "outside");
  WriteFile(src_ + "/evil", "up one level");
  WriteFile(root_ / "outside/abs", "absolute");
  WriteFile(src_ + "/sub/sw-description", kDescription);
  MakeArchive(src_ + "/sub", stick_ + "/h.swu",
              {"../evil", root_ / "outside/abs", "sw-description"});
  fs::remove(src_ + "/evil");
  fs::remove(root_ / "outside/abs");

  FileHandler files(log_, real_, Opts());
  // This succeeds because the archive also holds a plain sw-description; cpio takes only the
  // member of exactly that name.
  const auto got = files.ExtractFile(stick_ + "/h.swu", kDescriptionName);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(Listing(files.PrivateDir()), std::vector<std::string>{"sw-description"});
  EXPECT_FALSE(fs::exists(root_ / "outside/abs"));
  EXPECT_FALSE(fs::exists(tmp_ + "/evil"));
  EXPECT_FALSE(fs::exists(root_ / "evil"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "evil"));

  // Four archives, each with a member that looks like the description but is not a non-empty
  // regular file of that exact name: a parent-relative name, a link, a folder and an empty file.
  // Each must give the same not-found error.
  fs::create_directories(src_ + "/up/sub");
  WriteFile(src_ + "/up/sw-description", kDescription);
  MakeArchive(src_ + "/up/sub", stick_ + "/up.swu", {"../sw-description"});
  fs::create_directories(src_ + "/link");
  WriteFile(root_ / "outside/target", "version = 9;\n");
  fs::create_symlink(root_ / "outside/target", src_ + "/link/sw-description");
  MakeArchive(src_ + "/link", stick_ + "/link.swu", {"sw-description"});
  fs::create_directories(src_ + "/folder/sw-description");
  MakeArchive(src_ + "/folder", stick_ + "/folder.swu", {"sw-description"});
  fs::create_directories(src_ + "/empty");
  WriteFile(src_ + "/empty/sw-description", "");
  MakeArchive(src_ + "/empty", stick_ + "/empty.swu", {"sw-description"});
  for (const char* name : {"up.swu", "link.swu", "folder.swu", "empty.swu"}) {
    SCOPED_TRACE(name);
    const std::string archive = stick_ + "/" + name;
    const auto none = files.ExtractFile(archive, kDescriptionName);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().Message(), "sw-description file not found in \"" + archive + "\"");
    // tmp_ stays empty after every failure: mkdtemp is reached only once cpio has produced output.
    EXPECT_EQ(Listing(tmp_), std::vector<std::string>{});
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / "sw-description"));
}

TEST_F(FileHandlerTest, BrokenArchivesAreAClearError) {
  WriteFile(src_ + "/sw-description", kDescription);
  const std::string good = Archive("good.swu", {"sw-description"});
  // The bytes of a valid archive, cut short below to make truncated copies.
  const std::string bytes = helpers::ReadFile(good, 1 << 20).value();
  WriteFile(stick_ + "/text.swu", "this is no archive\n");
  WriteFile(stick_ + "/head.swu", bytes.substr(0, 60));
  WriteFile(stick_ + "/cut.swu", bytes.substr(0, 130));  // inside the description's data
  // A folder named like an archive, together with a missing file, also ends in the not-found
  // error. Their cpio failure is neither a time-out nor an oversize, so it falls through to that
  // branch.
  fs::create_directories(stick_ + "/folder.swu");

  FileHandler files(log_, real_, Opts());
  for (const char* name : {"text.swu", "head.swu", "cut.swu", "folder.swu", "missing.swu"}) {
    const std::string archive = stick_ + "/" + name;
    const auto got = files.ExtractFile(archive, kDescriptionName);
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().Message(), "sw-description file not found in \"" + archive + "\"");
    EXPECT_EQ(Listing(tmp_), std::vector<std::string>{});
  }
  // cpio's own messages are logged quoted, each on its one line.
  const auto logged = log_.Matching("debug: cpio: exit status 2 \"cpio: ");
  EXPECT_FALSE(logged.empty());
  for (const std::string& line : logged) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

// A description is held only up to the limit: one byte more stops cpio, and nothing of it
// reaches the disk.
TEST_F(FileHandlerTest, ADescriptionBeyondTheLimitNeverReachesTheDisk) {
  // A limit is inclusive. A 4096-byte description under a 4096 limit is kept whole, while 4097
  // bytes stop cpio.
  const struct {
    std::size_t size, limit;
    bool kept;
  } cases[] = {
      {4096, 4096, true},
      {4097, 4096, false},
      {100 * 1024 * 1024, kMaxDescriptionBytes, false},  // a 100 MB description
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string text = kDescription;
    // The text is padded to exactly c.size bytes; every size here is longer than kDescription, so
    // nothing is cut.
    text.resize(c.size, '#');
    WriteFile(src_ + "/sw-description", text);
    FileHandlerOptions opts = Opts();
    opts.MaxDescriptionBytes = c.limit;
    // A fresh handler for each case, so each one carries its own MaxDescriptionBytes.
    FileHandler files(log_, real_, opts);
    const auto got = files.ExtractFile(Archive("big.swu", {"sw-description"}), kDescriptionName);
    // The source and archive are removed before the assertions, because the next case reuses the
    // same names.
    fs::remove(src_ + "/sw-description");
    fs::remove(stick_ + "/big.swu");
    if (c.kept) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(fs::file_size(*got), c.size);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(),
              fmt::format("sw-description is too large: more than {} bytes", c.limit));
    // The too-large error keeps the runner's error as its cause, so helpers::Is finds
    // ErrOutputTooLarge even though the message is rewritten.
    EXPECT_TRUE(helpers::Is(got.error(), platform::ErrOutputTooLarge));
    // No private folder exists, because the oversize return comes before mkdtemp.
    EXPECT_EQ(files.PrivateDir(), "");
    EXPECT_EQ(Listing(tmp_), std::vector<std::string>{});
  }
}

// cpio that outlives its time-out (here a stand-in that sleeps): a failure to read the
// archive, told apart from a missing description, and nothing is left behind.
TEST_F(FileHandlerTest, AnArchiveNotReadInTimeIsAReadFailure) {
  const std::string bin = root_ / "bin";
  fs::create_directories(bin);
  // A script named cpio in bin, placed ahead of the rest of PATH so the runner finds it first; it
  // sleeps far longer than the 200ms time-out.
  WriteFile(bin + "/cpio", "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(bin + "/cpio", fs::perms::owner_all);
  const testsupport::EnvGuard path("PATH", bin + ":" + std::getenv("PATH"));
  const std::string archive = stick_ + "/slow.swu";
  WriteFile(archive, "a large image on a slow stick");

  FileHandlerOptions opts = Opts();
  opts.ExtractTimeout = 200ms;
  FileHandler files(log_, real_, opts);
  const auto got = files.ExtractFile(archive, kDescriptionName);
  ASSERT_FALSE(got.has_value());
  // The time-out branch wraps the runner's error with "reading <archive>", which tells it apart
  // from the not-found error that other cpio failures give.
  EXPECT_EQ(got.error().Message(), "reading \"" + archive + "\": cpio: timed out after 200ms");
  EXPECT_TRUE(helpers::Is(got.error(), platform::ErrTimedOut));
  EXPECT_EQ(Listing(tmp_), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(archive));
}

TEST_F(FileHandlerTest, OnlyPlainMemberNamesAreExtracted) {
  // A fake runner, so no process runs and the exact command it would have received can be checked.
  testsupport::FakeCommandRunner fake;
  FileHandler files(log_, fake, Opts());
  // Each of these is rejected by plainMemberName before any command runs: empty, dot names, any
  // '/', and the pattern characters '*' and '?'.
  for (const char* member : {"", ".", "..", "../x", "/etc/passwd", "a/b", "*", "sw-desc?iption"}) {
    const auto got = files.ExtractFile(stick_ + "/u.swu", member);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), fmt::format("invalid archive member name \"{}\"", member));
  }
  EXPECT_TRUE(fake.Calls().empty());

  // The fake's result only has to make the call fail. What matters is the one recorded command:
  // the relative archive path passed through unchanged, ExtractTimeout (30s), the default limit
  // and separate error output.
  ASSERT_FALSE(files.ExtractFile("rel/u.swu", kDescriptionName).has_value());
  ASSERT_EQ(fake.Calls().size(), 1U);
  const platform::Command cpio = fake.Calls()[0].command;
  EXPECT_EQ(cpio.argv, (std::vector<std::string>{"cpio", "-i", "--to-stdout", "-F", "rel/u.swu",
                                                 "sw-description"}));
  EXPECT_EQ(cpio.timeout, std::optional<std::chrono::milliseconds>(30s));
  EXPECT_EQ(cpio.maxOutput, kMaxDescriptionBytes);
  EXPECT_TRUE(cpio.separateErrorOutput);
}

// lstat is used, so the link reports 0 and is not taken as its 5-byte target. An empty file also
// gives 0, the same as a folder or a missing path.
TEST_F(FileHandlerTest, SizeOfRegularFilesOnly) {
  WriteFile(stick_ + "/a.swu", "12345");
  WriteFile(stick_ + "/empty.swu", "");
  fs::create_symlink(stick_ + "/a.swu", stick_ + "/link.swu");
  fs::create_directories(stick_ + "/dir.swu");
  FileHandler files(log_, real_, Opts());
  EXPECT_EQ(files.GetSize(stick_ + "/a.swu"), 5U);
  for (const char* name : {"empty.swu", "link.swu", "dir.swu", "missing.swu"}) {
    EXPECT_EQ(files.GetSize(stick_ + "/" + name), 0U) << name;
  }
}

// Each case gives the two fw_printenv results and the slot or error message expected. Boot
// partition 1 with root 5 is bootA, and 2 with 6 is bootB. Spaces and a '+' around the number are
// accepted, while any other pairing is an error.
TEST(BootSlot, FromTheEnvironmentTools) {
  const struct {
    platform::CommandResult boot, root;
    std::string want;  // the slot, or the error
  } cases[] = {
      {testsupport::ExitWith(0, "bootpart=1\n"), testsupport::ExitWith(0, "rootpart=5\n"), "bootA"},
      {testsupport::ExitWith(0, "bootpart=2\n"), testsupport::ExitWith(0, "rootpart=6\n"), "bootB"},
      {testsupport::ExitWith(0, "bootpart= 2 \n"), testsupport::ExitWith(0, "rootpart=+6"),
       "bootB"},
      {testsupport::ExitWith(0, "bootpart=1\n"), testsupport::ExitWith(0, "rootpart=6\n"),
       "mismatched or unexpect bootpart/rootpart 1/6"},
      {testsupport::ExitWith(0, "bootpart=3\n"), testsupport::ExitWith(0, "rootpart=7\n"),
       "mismatched or unexpect bootpart/rootpart 3/7"},
      {testsupport::ExitWith(1, "## Error: \"bootpart\" not defined\n"),
       {},
       "getting current boot env bootpart: exit status 1"},
      {testsupport::ExitWith(0, "bootpart=1\n"), testsupport::ExitWith(0, "rootpart\n"),
       "invalid rootpart response: \"rootpart\\n\""},
      {testsupport::ExitWith(0, "bootpart=1=2\n"),
       {},
       "invalid bootpart response: \"bootpart=1=2\\n\""},
      {testsupport::ExitWith(0, "rootpart=1\n"),
       {},
       "invalid bootpart response: \"rootpart=1\\n\""},
      {testsupport::ExitWith(0, "bootpart=x\n"),
       {},
       "invalid bootpart value \"x\\n\": strconv.Atoi: parsing \"x\": invalid syntax"},
      {testsupport::ExitWith(0, "bootpart=\x1b[2J\n"),
       {},
       "invalid bootpart value \"\\x1b[2J\\n\": strconv.Atoi: parsing \"\\x1b[2J\": invalid "
       "syntax"},
  };
  for (const auto& c : cases) {
    testsupport::FakeCommandRunner fake;
    fake.On({"fw_printenv", "bootpart"}, c.boot);
    fake.On({"fw_printenv", "rootpart"}, c.root);
    const auto slot = GetBootSlot(fake, 3s);
    // One comparison covers both outcomes: the slot on success, the error's message on failure.
    EXPECT_EQ(slot ? *slot : slot.error().Message(), c.want);
    for (const auto& call : fake.Calls()) {
      // Every fw_printenv call carries the time-out given to GetBootSlot.
      EXPECT_EQ(call.command.timeout, std::optional<std::chrono::milliseconds>(3s));
    }
  }
}

TEST_F(FileHandlerTest, StartInstallOnTheOtherSlot) {
  const struct {
    std::string bootpart, rootpart;
    bool verbose;
    std::vector<std::string> want;
  } cases[] = {
      {"1", "5", false, {"swupdate", "-i", "/s/u.swu", "-e", "stable,bootB"}},
      {"1", "5", true, {"swupdate", "-v", "-i", "/s/u.swu", "-e", "stable,bootB"}},
      {"2", "6", false, {"swupdate", "-i", "/s/u.swu", "-e", "stable,bootA"}},
  };
  for (const auto& c : cases) {
    // The marker is removed each time, so one case's verbose setting never carries into the next;
    // "-v" goes straight after "swupdate".
    fs::remove(root_ / "verbose");
    if (c.verbose) {
      WriteFile(root_ / "verbose", "");
    }
    testsupport::FakeCommandRunner fake;
    fake.On({"fw_printenv", "bootpart"}, testsupport::ExitWith(0, "bootpart=" + c.bootpart + "\n"));
    fake.On({"fw_printenv", "rootpart"}, testsupport::ExitWith(0, "rootpart=" + c.rootpart + "\n"));
    stdout_.str("");
    FileHandler files(log_, fake, Opts());
    ASSERT_FALSE(files.StartInstall("/s/u.swu"));
    const auto calls = fake.Calls();
    // There are two fw_printenv calls, then the installer. The installer is started, not waited
    // on: its standard output goes to this process and it has no time-out.
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].command.timeout, std::optional<std::chrono::milliseconds>(7s));
    EXPECT_TRUE(calls[2].started);
    EXPECT_EQ(calls[2].argv, c.want);
    EXPECT_TRUE(calls[2].command.stdoutToParent);
    EXPECT_FALSE(calls[2].command.timeout.has_value());
    // The expected printed line quotes only the archive, for example: Executing command: swupdate
    // -i "/s/u.swu" -e stable,bootB.
    std::string line = "Executing command:";
    for (const std::string& a : c.want) {
      line += " " + (a == "/s/u.swu" ? "\"/s/u.swu\"" : a);
    }
    EXPECT_EQ(stdout_.str(), line + "\n");
  }
  // Current slot bootA from the first two cases leads to deploying on bootB.
  EXPECT_FALSE(log_.Matching("debug: Current slot bootA").empty());
  EXPECT_FALSE(log_.Matching("debug: Deploying to slot bootB").empty());
}

TEST_F(FileHandlerTest, StartInstallFailures) {
  testsupport::FakeCommandRunner fake;
  fake.On({"fw_printenv", "bootpart"}, testsupport::ExitWith(0, "bootpart=1\n"));
  fake.On({"fw_printenv", "rootpart"}, testsupport::ExitWith(0, "rootpart=6\n"));
  FileHandler files(log_, fake, Opts());
  // A mismatched pair (1/6) stops StartInstall before the installer is started.
  EXPECT_EQ(files.StartInstall("/s/u.swu").Message(),
            "mismatched or unexpect bootpart/rootpart 1/6");
  EXPECT_EQ(fake.Calls().size(), 2U);  // the installer was not started

  // rootpart=5 is registered so that the slot check passes and the installer's start failure is
  // reached, which comes back wrapped in "install error: ".
  fake.On({"fw_printenv", "rootpart"}, testsupport::ExitWith(0, "rootpart=5\n"));
  fake.FailStart({"swupdate"}, helpers::Error::New("starting swupdate: no such file or directory"));
  EXPECT_EQ(files.StartInstall("/s/u.swu").Message(),
            "install error: starting swupdate: no such file or directory");
}

// Both installs remove the extracted description first.
TEST_F(FileHandlerTest, InstallBootloaderWaitsAndWantsTheSuccessText) {
  WriteFile(src_ + "/sw-description", kDescription);
  const std::string archive = Archive("b.swu", {"sw-description"});
  testing::MixedRunner runner;
  // Extraction through this runner must succeed for every case, while the swupdate results are set
  // on its fake member.
  FileHandler files(log_, runner, Opts());
  const struct {
    platform::CommandResult result;
    std::string want;  // the error, "" for none
  } cases[] = {
      {testsupport::ExitWith(0, "[INFO] Software updated successfully\n"), ""},
      {testsupport::ExitWith(0, "[ERROR] image not valid\n"),
       "swupdate responded with: \"[ERROR] image not valid\\n\""},
      {testsupport::ExitWith(1, "[ERROR] no device\n"), "running swupdate cmd: exit status 1"},
  };
  for (const auto& c : cases) {
    // A fresh extraction before each install, so the check that follows can show the install
    // removed that folder.
    ASSERT_TRUE(files.ExtractFile(archive, kDescriptionName).has_value());
    const std::string dir = files.PrivateDir();
    runner.fake.On({"swupdate"}, c.result);
    // An empty expected message means no error. Exit 0 without the success text is still an error
    // carrying the quoted output, and a non-zero exit reports only the runner's error.
    EXPECT_EQ(files.InstallBootloader(archive).Message(), c.want);
    EXPECT_FALSE(fs::exists(dir));
    const auto call = runner.fake.Calls().back();
    EXPECT_EQ(call.argv,
              (std::vector<std::string>{"swupdate", "-i", archive, "-e", "stable,uboot"}));
    // The boot loader install is run and waited on, not started, with BootloaderTimeout (600s).
    EXPECT_FALSE(call.started);
    EXPECT_EQ(call.command.timeout, std::optional<std::chrono::milliseconds>(600s));
  }
  ASSERT_TRUE(files.ExtractFile(archive, kDescriptionName).has_value());
  const std::string dir = files.PrivateDir();
  // No fw_printenv result is registered, so StartInstall returns an error. The folder is still
  // gone, because it is removed before the boot slot is read.
  EXPECT_TRUE(files.StartInstall(archive));  // fails at the boot slot, after the removal
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace upgrade
