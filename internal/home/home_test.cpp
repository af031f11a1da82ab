/*
 * Tests the unpacking of the embedded support tree, the per-block CR LF converter, whole-file
 * conversion and the timestamped plain printer against real files in a temporary folder. InTempDir
 * fixes the umask at 022 so created modes can be predicted: a new file's 0666 comes out as 0644
 * and a directory's 0755 stays 0755. SetupTest adds a trace-level logger whose "Created" lines
 * give the order of the writes. ConvertTest pins the clock and the local zone so each printed line
 * starts with the same time. SizeLimit forces write failures, and RecordingWriter captures what
 * Dos2Unix forwards.
 */
#include "internal/home/home.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace home {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A temporary folder (removed with whatever the test left read-only in it) and the umask
// the program runs with.
class InTempDir : public ::testing::Test {
 protected:
  // The umask is set for each test and restored afterwards, because every mode checked below
  // depends on it.
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }

  // Joins a relative path onto the temporary folder; the helpers below all go through it.
  std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
  void write(const std::string& rel, const std::string& text) const {
    // Binary mode writes CR LF bytes exactly as given, so the conversion tests start from the
    // bytes they name.
    std::ofstream(path(rel), std::ios::binary) << text;
  }
  std::string read(const std::string& rel) const {
    // Reads the whole file in binary so CR bytes survive into the comparison.
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Only the permission bits are compared, against fs::perms values.
  fs::perms mode(const std::string& rel) const { return fs::status(path(rel)).permissions(); }

  // Members initialise in declaration order, so dir_ is taken from the folder tmp_ has already
  // made.
  testsupport::TempDir tmp_{"homeTest"};
  const fs::path dir_{tmp_.Path()};
  mode_t oldMask_ = 0;
};

class SetupTest : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // TRACE is needed because the "Created" lines that created() reads are logged at trace level.
    log_.SetLevel(logging::LogLevel::TRACE);
  }

  // The file names of the "Created" lines, in the order written.
  std::vector<std::string> created() const {
    std::vector<std::string> names;
    for (const std::string& m : out_.Messages()) {
      // Takes the word after "msg=Created " (12 characters) up to the next blank: "msg=Created
      // zovconfig.json -> /x/support/zovconfig.json" gives "zovconfig.json".
      const auto at = m.find("msg=Created ");
      if (at != std::string::npos) {
        const std::string rest = m.substr(at + 12);
        names.push_back(rest.substr(0, rest.find(' ')));
      }
    }
    return names;
  }

  // The list is unsorted and mixes a nested subfolder, a top-level file beside the folder and CR
  // LF content, so the walk order and the script-only conversion show in the results.
  const std::vector<File> files_ = {
      {"support/zovconfig.json", "{\r\n}\r\n"},
      {"support/startupgrade.sh", "#!/bin/bash\r\nupdatemgr --deploy \"$1\"\r\n"},
      {"support-notes.txt", "notes"},
      {"support/sub/deep.txt", "deep"},
      {"support/AmazonRootCA1.pem", "PEM"},
      {"support/sensorSpec.csv", "a,b\r\n"},
  };
  testsupport::FakeClock clock_;
  testsupport::MemorySink out_;
  logging::Logger log_{out_.sink(), clock_};
};

TEST_F(SetupTest, WritesTheTreeInWalkOrderWithItsModes) {
  const std::string target = dir_.string();
  // An edited script and a file with its own mode are already there.
  fs::create_directory(dir_ / "support");
  // The old script is longer than the new content and has mode 0755, and the csv has 0600. The
  // checks below show the script cut to its new length and set to 0555, while the csv keeps 0600.
  write("support/startupgrade.sh", "old\r\ncontent that is longer than the new one\r\n");
  fs::permissions(path("support/startupgrade.sh"), fs::perms(0755));
  write("support/sensorSpec.csv", "stale");
  fs::permissions(path("support/sensorSpec.csv"), fs::perms(0600));

  // The target is given with a trailing slash, and the info line repeats it as given.
  Home h(files_, log_, target + "/");
  const helpers::Error err = h.Setup();
  ASSERT_FALSE(err) << err.Message();

  EXPECT_TRUE(out_.Contains("level=info msg=Setting up files in " + target + "/"));
  EXPECT_TRUE(out_.Contains("level=trace msg=Created zovconfig.json -> " + target +
                            "/support/zovconfig.json"));
  // Entries by name within each directory, a directory before its contents.
  EXPECT_EQ(created(),
            (std::vector<std::string>{"AmazonRootCA1.pem", "sensorSpec.csv", "startupgrade.sh",
                                      "deep.txt", "zovconfig.json", "support-notes.txt"}));

  // Every CR and all trailing old bytes are gone, so the file was truncated, not overwritten in
  // place.
  EXPECT_EQ(read("support/startupgrade.sh"), "#!/bin/bash\nupdatemgr --deploy \"$1\"\n");
  EXPECT_EQ(mode("support/startupgrade.sh"), fs::perms(0555));
  // Only the script is converted.
  EXPECT_EQ(read("support/zovconfig.json"), "{\r\n}\r\n");
  // A new file gets 0666 less the umask 022.
  EXPECT_EQ(mode("support/zovconfig.json"), fs::perms(0644));
  EXPECT_EQ(read("support/sensorSpec.csv"), "a,b\r\n");
  EXPECT_EQ(mode("support/sensorSpec.csv"), fs::perms(0600));
  EXPECT_EQ(read("support/sub/deep.txt"), "deep");
  // A directory gets 0755 less 022, which is still 0755.
  EXPECT_EQ(mode("support/sub"), fs::perms(0755));
  EXPECT_EQ(read("support-notes.txt"), "notes");
}

TEST_F(SetupTest, CreatesMissingParentsOfTheTarget) {
  // Neither deep nor deep/er exists yet; Setup creates both before the tree.
  Home h({{"support/a.txt", "x"}}, log_, path("deep/er"));
  ASSERT_FALSE(h.Setup());
  EXPECT_EQ(read("deep/er/support/a.txt"), "x");
  EXPECT_EQ(mode("deep"), fs::perms(0755));
}

TEST_F(SetupTest, FirstErrorStopsTheWalk) {
  // A directory where a file should be cannot be opened for writing, even by root.
  fs::create_directories(dir_ / "support" / "sensorSpec.csv");
  const std::string target = path("support/sensorSpec.csv");

  Home h(files_, log_, dir_.string());
  const helpers::Error err = h.Setup();
  ASSERT_TRUE(err);
  // The open error is wrapped in the "opening" form, and the read-only hint is appended after it.
  EXPECT_EQ(err.Message(), "opening " + target + ":open " + target +
                               ": is a directory (CHECK THE EXISTING FILE IS NOT READ-ONLY)");
  // Only the file that sorts before sensorSpec.csv was written; zovconfig.json comes later in the
  // walk and was never created.
  EXPECT_EQ(created(), std::vector<std::string>{"AmazonRootCA1.pem"});
  EXPECT_FALSE(fs::exists(path("support/zovconfig.json")));
}

TEST_F(SetupTest, DirectoryInTheWayStopsTheWalk) {
  // A plain file named support blocks the directory. The error is the mkdir error itself, with no
  // "opening" or "writing" prefix, and no file is written.
  write("support", "a file where the folder goes");
  Home h(files_, log_, dir_.string());
  const helpers::Error err = h.Setup();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "mkdir " + path("support") + ": not a directory");
  EXPECT_TRUE(created().empty());
}

// Writes past a small file-size limit fail with EFBIG (SIGXFSZ ignored meanwhile).
class SizeLimit {
 public:
  // Saves the current limit and the SIGXFSZ handler, then lowers only the soft limit. With the
  // signal ignored, a write past the limit fails with EFBIG instead of ending the process.
  explicit SizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  // Restores both when the scope ends, so only the writes inside that scope are limited.
  ~SizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST_F(SetupTest, WriteErrors) {
  const std::string big(100, 'x');
  const std::string txt = path("support/big.txt");
  const std::string sh = path("support/big.sh");
  helpers::Error txtErr, shErr;
  {
    // Both Setup calls run while the 10-byte limit holds, and each 100-byte file exceeds it.
    SizeLimit limit(10);
    txtErr = Home({{"support/big.txt", big}}, log_, dir_.string()).Setup();
    shErr = Home({{"support/big.sh", big}}, log_, dir_.string()).Setup();
  }
  ASSERT_TRUE(txtErr);
  // A plain file's failure carries the "writing <target>:" prefix around the write error.
  EXPECT_EQ(txtErr.Message(), "writing " + txt + ":write " + txt + ": file too large");
  // The script's copy error is returned as it is.
  ASSERT_TRUE(shErr);
  EXPECT_EQ(shErr.Message(), "write " + sh + ": file too large");
  // Neither file is logged as created, so a "Created" line comes only after a write succeeds.
  EXPECT_TRUE(created().empty());
}

// Records each block it is given; fails when told to.
class RecordingWriter final : public Writer {
 public:
  // The block is stored before the fail check, so a failing call is still recorded. A failure
  // reports 1 byte taken, which lets the test see Dos2Unix replace that count with 0.
  WriteResult Write(std::string_view block) override {
    blocks.emplace_back(block);
    if (fail) {
      return {1, fail};
    }
    return {block.size(), {}};
  }
  std::vector<std::string> blocks;
  helpers::Error fail;
};

TEST(Dos2UnixTest, ConvertsEachBlockAndAnswersItsLength) {
  RecordingWriter f;
  Dos2Unix d(f);
  // All cases share one Dos2Unix and run in order. "\r\r\n\n\r" becomes "\r\n\n\r": the first CR
  // stays, the pair becomes LF, and the last LF and CR stay.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"\r\r\n\n\r", "\r\n\n\r"},
      {"plain", "plain"},
      {"", ""},
      // A pair split between two blocks stays.
      {"x\r", "x\r"},
      {"\ny", "\ny"},
  };
  for (const auto& c : cases) {
    const WriteResult r = d.Write(c.in);
    // The count answered is the input length even when CRs were dropped: 6 for "a\r\nb\r\n",
    // though 4 bytes were forwarded.
    EXPECT_EQ(r.n, c.in.size()) << c.in;
    EXPECT_FALSE(r.err);
    EXPECT_EQ(f.blocks.back(), c.out);
  }

  // From here F fails. Its error is passed through and the count becomes 0, not the 1 that F
  // reported.
  f.fail = helpers::Error::New("disk full");
  const WriteResult r = d.Write("a\r\n");
  EXPECT_EQ(r.n, 0U);
  EXPECT_EQ(r.err, f.fail);
}

class ConvertTest : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // The zone is fixed at +13h so the fake clock prints as 14:05:06 on any machine; TearDown
    // restores the saved zone.
    saved_ = helpers::LocalZone();
    helpers::SetLocalZone(helpers::Zone::Fixed("NZDT", 13h));
  }
  void TearDown() override {
    helpers::SetLocalZone(saved_);
    InTempDir::TearDown();
  }

  // 2025-03-03 01:05:06 UTC
  testsupport::FakeClock clock_{helpers::Time{std::chrono::seconds{1740963906}}};
  std::vector<std::string> lines_;
  // The sink collects each line with its newline.
  PlainPrinter out_{[this](std::string_view l) { lines_.emplace_back(l); }, clock_};
  helpers::Zone saved_;
};

TEST_F(ConvertTest, PrinterLineForm) {
  // Operands are joined by single blanks and a newline is always appended, so an operand ending in
  // "\n" gives a doubled newline. With no operands the line is the time, a blank and the newline.
  out_.Print("a", 1, helpers::Error::New("e"), "b\n");
  out_.Print();
  EXPECT_EQ(lines_, (std::vector<std::string>{"2025/03/03 14:05:06 a 1 e b\n\n",
                                              "2025/03/03 14:05:06 \n"}));
}

TEST_F(ConvertTest, ConvertsAndReports) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"#!/bin/sh\r\necho x\r\n", "#!/bin/sh\necho x\n"},
      {"no pairs\nhere\r", "no pairs\nhere\r"},
      {"", ""},
  };
  const std::string p = path("f.sh");
  for (const auto& c : cases) {
    write("f.sh", c.before);
    // The same file is reused for each case. Mode 0640 is set each time to show that conversion
    // keeps the existing mode.
    fs::permissions(p, fs::perms(0640));
    lines_.clear();
    RunConversion(p, out_);
    EXPECT_EQ(read("f.sh"), c.after);
    EXPECT_EQ(mode("f.sh"), fs::perms(0640));
    // A file with no pairs, and an empty file, also report success.
    EXPECT_EQ(lines_, std::vector<std::string>{"2025/03/03 14:05:06 File cleaned ok: " + p + "\n"});
  }
}

TEST_F(ConvertTest, ReadFailures) {
  const std::string missing = path("missing.txt");
  // A missing file stops at the reading step and is not created.
  const ConvertResult r = ConvertFile(missing);
  EXPECT_EQ(r.Step, ConvertStep::Reading);
  EXPECT_EQ(r.Err.Message(), "open " + missing + ": no such file or directory");
  EXPECT_FALSE(fs::exists(missing));

  RunConversion(missing, out_);
  // A directory opens but fails when read, so the message names read rather than open.
  RunConversion(dir_.string(), out_);
  EXPECT_EQ(lines_, (std::vector<std::string>{
                        "2025/03/03 14:05:06 An error occurred reading file: " + missing +
                            " \nERROR: open " + missing + ": no such file or directory\n",
                        "2025/03/03 14:05:06 An error occurred reading file: " + dir_.string() +
                            " \nERROR: read " + dir_.string() + ": is a directory\n"}));
}

TEST_F(ConvertTest, SupMeansTheScriptUnderTheWorkingDirectory) {
  fs::create_directory(dir_ / "support");
  write("support/startupgrade.sh", "a\r\n");
  write("support/zovconfig.json", "{\r\n}");
  // The working directory is changed around the call because "sup" is resolved against it.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  RunConversion("sup", out_);
  fs::current_path(cwd);
  EXPECT_EQ(read("support/startupgrade.sh"), "a\n");
  // Only the script is converted; the JSON beside it keeps its CR LF.
  EXPECT_EQ(read("support/zovconfig.json"), "{\r\n}");
  // The printed path is the relative one that "sup" expands to.
  EXPECT_EQ(lines_, std::vector<std::string>{
                        "2025/03/03 14:05:06 File cleaned ok: ./support/startupgrade.sh\n"});
}

}  // namespace
}  // namespace home
