// The upgrade manager over a scripted watcher, display and progress client, with archives
// built and read by the real cpio: which files are offered, the answers, the installs on the
// worker, the progress, the reboot, and the whole road with a real watcher, the real
// progress client on a socket served by the test, and stand-in programs on PATH.
#include "internal/upgrade/upgrade.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/testsupport/recordingLogger.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/upgrade/swupdate/testSupport.hpp"
#include "internal/upgrade/upgradeTestSupport.hpp"
#include "vorrel/helpers/files.hpp"

namespace tpupgrade {
void PrintTo(const UpgradeProgress& r, std::ostream* os) {
  *os << r.String();
}
}  // namespace tpupgrade

namespace upgrade {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using swupdate::testing::WaitUntil;
using testing::MakeArchive;
using testing::WriteFile;
using Record = tpupgrade::UpgradeProgress;
using UState = tpupgrade::UpgradeState;

// --- Fakes ----------------------------------------------------------------------------------

class FakeWatcher final : public common::FileWatching {
 public:
  // `closed` is set by Close; it outlives the watcher, which the manager drops then.
  explicit FakeWatcher(std::shared_ptr<std::atomic<bool>> closed) : closed_(std::move(closed)) {}
  void Push(std::string name, common::FileOp op) {
    std::lock_guard lock(m_);
    results_.push_back({common::FileChangeEvent{std::move(name), op}, {}});
  }
  void PushError(std::string text) {
    std::lock_guard lock(m_);
    results_.push_back({std::nullopt, common::FileWatcherError(std::move(text))});
  }
  std::size_t Pending() const {
    std::lock_guard lock(m_);
    return results_.size();
  }
  common::FileWatchResult CheckFileWatcherEvent(
      std::shared_ptr<common::FileWatcherState>&) override {
    std::lock_guard lock(m_);
    if (results_.empty()) {
      return {};
    }
    common::FileWatchResult r = results_.front();
    results_.pop_front();
    return r;
  }
  helpers::Error Close() override {
    *closed_ = true;
    return {};
  }

 private:
  mutable std::mutex m_;
  std::deque<common::FileWatchResult> results_;
  std::shared_ptr<std::atomic<bool>> closed_;
};

class FakeReporter final : public updateReporter {
 public:
  bool IsRunning() override { return running; }
  void Start() override {
    running = true;
    ++starts;
  }
  void Stop() override {
    running = false;
    ++stops;
  }
  std::optional<Record> Update() override {
    if (records.empty()) {
      return std::nullopt;
    }
    Record r = records.front();
    records.pop_front();
    return r;
  }

  bool running = false;
  int starts = 0;
  int stops = 0;
  std::deque<Record> records;
};

// What the display was asked, in order; the functions it was given are kept.
class RecordingDisplay final : public tpupgrade::displayer {
 public:
  struct Question {
    bool bootloader;
    std::string version;
    std::function<void(bool)> answer;
  };
  struct Shown {
    Record record;
    std::function<void()> done;
  };

  void UpgradeFileDetected(const std::string& version, std::function<void(bool)> answer) override {
    std::lock_guard lock(m_);
    questions.push_back({false, version, std::move(answer)});
  }
  void UpgradeBootloaderDetected(const std::string& version,
                                 std::function<void(bool)> answer) override {
    std::lock_guard lock(m_);
    questions.push_back({true, version, std::move(answer)});
  }
  void UpdateUpgradeProgress(const Record& progress, std::function<void()> done) override {
    std::lock_guard lock(m_);
    shown.push_back({progress, std::move(done)});
  }
  std::size_t Calls() const {
    std::lock_guard lock(m_);
    return questions.size() + shown.size();
  }

  std::vector<Question> questions;
  std::vector<Shown> shown;

 private:
  mutable std::mutex m_;
};

class FakeConfig final : public configer {
 public:
  tpconfig::UpgradeConfig UpgradeSettings() const override { return {}; }
};

class CountingRebooter final : public rebooter {
 public:
  void Reboot() override { ++reboots; }
  std::atomic<int> reboots{0};
};

const std::string kAppDescription = "software =\n{\n\tversion = \"1.4.0\";\n};\n";
const std::string kBootDescription =
    "software =\n{\n\tversion = 2023.04;\n\tdescription = \"Bootloader update\";\n};\n";

// --- The manager with fakes -----------------------------------------------------------------

class UpgradeTest : public ::testing::Test {
 protected:
  UpgradeTest() {
    fs::create_directories(src_);
    fs::create_directories(stick_);
    runner_.fake.On({"fw_printenv", "bootpart"}, platform::ExitWith(0, "bootpart=1\n"));
    runner_.fake.On({"fw_printenv", "rootpart"}, platform::ExitWith(0, "rootpart=5\n"));
    runner_.fake.On({"swupdate"}, platform::ExitWith(0, "Software updated successfully\n"));
    auto watcher = std::make_unique<FakeWatcher>(watcherClosed_);
    auto reporter = std::make_unique<FakeReporter>();
    watcher_ = watcher.get();
    reporter_ = reporter.get();
    upgrade_ = Upgrade::New(log_, config_, display_, rebooter_,
                            Options{.Runner = &runner_,
                                    .WatchDir = stick_,
                                    .Watcher = std::move(watcher),
                                    .Progress = std::move(reporter),
                                    .FileOptions = {.TempDir = root_ / "tmp",
                                                    .VerboseMarker = root_ / "verbose",
                                                    .Stdout = &stdout_}});
    upgrade_->Init();
  }
  ~UpgradeTest() override { upgrade_.reset(); }

  // An archive on the stick holding this description (none: no description member).
  std::string Archive(const std::string& name, const std::optional<std::string>& description) {
    WriteFile(src_ + "/payload", "image bytes");
    std::vector<std::string> members{"payload"};
    if (description) {
      WriteFile(src_ + "/sw-description", *description);
      members.insert(members.begin(), "sw-description");
    }
    const std::string out = stick_ + "/" + name;
    MakeArchive(src_, out, members);
    return out;
  }

  // One main-loop step on a new event.
  void Event(const std::string& path, common::FileOp op = common::FileOp::Create) {
    watcher_->Push(path, op);
    upgrade_->Update();
  }

  // Steps the main loop until the display has had `n` calls in all (the worker's result has
  // come back).
  void StepUntilDisplayCalls(std::size_t n) {
    ASSERT_TRUE(WaitUntil([&] {
      upgrade_->Update();
      return display_.Calls() >= n;
    })) << "display calls: "
        << display_.Calls();
  }

  // Offers the archive and waits for the question.
  void Offer(const std::string& path) {
    const std::size_t before = display_.Calls();
    Event(path);
    ASSERT_EQ(upgrade_->CurrentState(), State::Handling);
    StepUntilDisplayCalls(before + 1);
  }

  std::vector<std::string> Lines(const std::string& program) const {
    std::vector<std::string> out;
    for (const std::string& line : runner_.fake.CallLines()) {
      if (line.rfind(program, 0) == 0) {
        out.push_back(line);
      }
    }
    return out;
  }

  testsupport::TempDir root_{"upgrade"};
  const std::string src_ = root_ / "src";
  const std::string stick_ = root_ / "usb";
  testsupport::RecordingLogger log_;
  FakeConfig config_;
  RecordingDisplay display_;
  CountingRebooter rebooter_;
  testing::MixedRunner runner_;
  std::ostringstream stdout_;
  std::shared_ptr<std::atomic<bool>> watcherClosed_ = std::make_shared<std::atomic<bool>>(false);
  FakeWatcher* watcher_ = nullptr;  // until Close
  FakeReporter* reporter_ = nullptr;
  std::unique_ptr<Upgrade> upgrade_;
};

TEST_F(UpgradeTest, OnlyNewSwuFilesAreOffered) {
  const struct {
    std::string name;
    common::FileOp op;
    bool offered;
  } cases[] = {
      {"u.swu", common::FileOp::Create, true},
      {"U.SWU", common::FileOp::Write, true},
      {"u.Swu", common::FileOp::Create | common::FileOp::Remove, true},
      {"u.swu", common::FileOp::Remove, false},
      {"u.swu.txt", common::FileOp::Create, false},
      {"swu", common::FileOp::Create, false},
      {"u.swux", common::FileOp::Create, false},
      {"empty.swu", common::FileOp::Create, false},
  };
  fs::create_directories(stick_ + "/d.swu");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == "empty.swu") {
      WriteFile(stick_ + "/" + c.name, "");
    } else {
      Archive(c.name, kAppDescription);
    }
    runner_.fake.ClearCalls();
    Event(stick_ + "/" + c.name, c.op);
    EXPECT_EQ(upgrade_->CurrentState(), c.offered ? State::Handling : State::Watching);
    if (c.offered) {
      StepUntilDisplayCalls(display_.Calls() + 1);
      ASSERT_FALSE(display_.questions.empty());
      display_.questions.back().answer(false);
      upgrade_->Update();
      EXPECT_EQ(upgrade_->CurrentState(), State::Watching);
      EXPECT_FALSE(fs::exists(stick_ + "/" + c.name));  // a refused archive is deleted
    } else {
      EXPECT_TRUE(runner_.fake.Calls().empty());
    }
  }
  Event(stick_ + "/d.swu");  // a folder is never offered
  EXPECT_EQ(upgrade_->CurrentState(), State::Watching);
  watcher_->PushError("Upgrade: queue overflow");
  upgrade_->Update();
  EXPECT_EQ(log_.Matching("Config watcher reported:"),
            std::vector<std::string>{"error: Config watcher reported: Upgrade: queue overflow"});
}

TEST_F(UpgradeTest, OfferAsksWithTheVersionOfTheDescription) {
  const std::string app = Archive("app.swu", kAppDescription);
  Offer(app);
  ASSERT_EQ(display_.questions.size(), 1U);
  EXPECT_FALSE(display_.questions[0].bootloader);
  EXPECT_EQ(display_.questions[0].version, "1.4.0");
  const auto size = fs::file_size(app);
  EXPECT_EQ(log_.Matching("Upgrade file detected"),
            std::vector<std::string>{"info: Upgrade file detected (size " + std::to_string(size) +
                                     "): \"" + app + "\""});
  EXPECT_EQ(log_.Matching("Extracting file:"),
            std::vector<std::string>{"debug: Extracting file: \"" + app + "\" to sw-description"});
  EXPECT_EQ(log_.Matching("ready: version"),
            std::vector<std::string>{
                "info: Upgrade Application sw-description ready: version \"1.4.0\""});
  display_.questions[0].answer(false);
  upgrade_->Update();

  Offer(Archive("boot.swu", kBootDescription));
  ASSERT_EQ(display_.questions.size(), 2U);
  EXPECT_TRUE(display_.questions[1].bootloader);
  EXPECT_EQ(display_.questions[1].version, "2023.04");
}

// A name with spaces is renamed and offered under its new name; the rename never replaces a
// file that has that name already.
TEST_F(UpgradeTest, SpacesAreRemovedFromTheNameNeverOverAFile) {
  const std::string spaced = Archive("my update.swu", kAppDescription);
  Event(spaced);
  EXPECT_EQ(upgrade_->CurrentState(), State::Watching);
  EXPECT_FALSE(fs::exists(spaced));
  EXPECT_TRUE(fs::exists(stick_ + "/myupdate.swu"));
  EXPECT_EQ(log_.Matching("spaces detected"),
            std::vector<std::string>{
                "info: update file with spaces detected, removing spaces in file name: current "
                "file name: \"" +
                spaced + "\", new file name: \"" + stick_ + "/myupdate.swu\""});
  Offer(stick_ + "/myupdate.swu");
  EXPECT_EQ(display_.questions.back().version, "1.4.0");
  display_.questions.back().answer(false);
  upgrade_->Update();

  const std::string other = Archive("a b.swu", kAppDescription);
  WriteFile(stick_ + "/ab.swu", "already here");
  Event(other);
  EXPECT_EQ(upgrade_->CurrentState(), State::Watching);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(helpers::ReadFile(stick_ + "/ab.swu", 100).value_or(""), "already here");
  EXPECT_EQ(log_.Matching("not renamed").size(), 1U);
}

TEST_F(UpgradeTest, UnreadableArchivesAreShownAndDeleted) {
  const struct {
    std::string name;
    std::optional<std::string> description;  // none: not an archive at all
    bool archive;
    std::string info;
    std::string log;
  } cases[] = {
      {"noversion.swu", "software = { description = \"x\"; };\n", true, "Version file\nnot found?",
       "error: Version not found in sw-description : Version not found"},
      {"nodesc.swu", std::nullopt, true,
       "Update file error!\nDownload update\nfile again and retry",
       "error: Upgrade extract sw-description FAIL: "},
      {"text.swu", std::nullopt, false, "Update file error!\nDownload update\nfile again and retry",
       "error: Upgrade extract sw-description FAIL: "},
      {"huge.swu", "version = 1;\n" + std::string(70000, 'x') + "\n", true,
       "Version file\nread FAIL",
       "error: Upgrade read sw-description FAIL: reading sw-description: a line is longer"},
      {"toolarge.swu", "version = 1;\n" + std::string(2 << 20, '#'), true,
       "Update file error!\nDownload update\nfile again and retry",
       "error: Upgrade extract sw-description FAIL: sw-description is too large: more than "
       "1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = stick_ + "/" + c.name;
    if (c.archive) {
      Archive(c.name, c.description);
    } else {
      WriteFile(path, "this is not an archive\n");
    }
    const std::size_t before = display_.shown.size();
    Event(path);
    StepUntilDisplayCalls(display_.Calls() + 1);
    ASSERT_EQ(display_.shown.size(), before + 1);
    EXPECT_EQ(display_.shown.back().record, (Record{"", UState::InitialiseFail, 0, c.info}));
    EXPECT_FALSE(display_.shown.back().done);
    EXPECT_EQ(upgrade_->CurrentState(), State::Watching);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Lines("rm").back(), "rm -f " + path);
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));  // no description is left behind
    bool logged = false;
    for (const std::string& line : log_.Lines()) {
      logged = logged || line.rfind(c.log, 0) == 0;
    }
    EXPECT_TRUE(logged) << c.log;
  }
  EXPECT_TRUE(display_.questions.empty());
}

// cpio that runs out of time (a large image on a slow stick) says nothing against the archive:
// a read failure is shown and the archive stays on the stick, to be offered again.
TEST_F(UpgradeTest, AnArchiveNotReadInTimeIsKept) {
  const std::string app = Archive("app.swu", kAppDescription);
  runner_.FakeOnly("cpio");
  platform::CommandResult timedOut;
  timedOut.err = platform::TimeOutError("cpio", 10min);
  runner_.fake.On({"cpio"}, timedOut);
  Event(app);
  StepUntilDisplayCalls(1);
  EXPECT_EQ(display_.shown.back().record,
            (Record{"", UState::InitialiseFail, 0, "Version file\nread FAIL"}));
  EXPECT_EQ(log_.Matching("FAIL:"),
            std::vector<std::string>{"error: Upgrade read sw-description FAIL: reading \"" + app +
                                     "\": cpio: timed out after 10m0s"});
  EXPECT_EQ(upgrade_->CurrentState(), State::Watching);
  EXPECT_TRUE(fs::exists(app));
  EXPECT_TRUE(Lines("rm").empty());
  EXPECT_TRUE(display_.questions.empty());

  runner_.fake.On({"cpio"}, [](const std::vector<std::string>& argv) {
    return platform::ProcessRunner().Run({argv, 30s});
  });
  Offer(app);
  EXPECT_EQ(display_.questions.back().version, "1.4.0");
}

// Names and versions from the stick reach the log quoted: a name holding a line break and a
// whole forged log line stays on its one line, and so does a version with an escape
// character, all the way from the offer to the installed archive's removal.
TEST_F(UpgradeTest, NamesAndVersionsFromTheStickStayOnTheirLine) {
  const std::string forged = "nl\ntime=2026-01-01T00:00:00Z level=error msg=FORGED.swu";
  const std::string app = Archive(forged, "software =\n{\n\tversion = 1.4.0\x1b[2J;\n};\n");
  const std::string renamed = stick_ + "/nl\ntime=2026-01-01T00:00:00Zlevel=errormsg=FORGED.swu";
  const std::string shown = stick_ + "/nl\\ntime=2026-01-01T00:00:00Zlevel=errormsg=FORGED.swu";
  Event(app);
  ASSERT_TRUE(fs::exists(renamed));
  Offer(renamed);
  EXPECT_EQ(display_.questions.back().version, "1.4.0\x1b[2J");
  display_.questions.back().answer(true);
  StepUntilDisplayCalls(2);
  reporter_->records = {Record{"", UState::Successful, 100, ""}, Record{"", UState::Done, 0, ""}};
  upgrade_->Update();
  upgrade_->Update();
  EXPECT_FALSE(fs::exists(renamed));

  // Written as the log writes them, the messages make exactly one line each.
  std::vector<std::string> naming;
  for (const std::string& line : log_.Lines()) {
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](unsigned char c) {
      return c < 0x20 || c == 0x7f;
    })) << line;
    if (line.find("FORGED") != std::string::npos) {
      naming.push_back(line);
    }
  }
  EXPECT_EQ(naming.size(), 5U);  // renamed, detected, extracting, installing, removing
  EXPECT_EQ(log_.Matching("spaces detected"),
            std::vector<std::string>{
                "info: update file with spaces detected, removing spaces in file name: current "
                "file name: \"" +
                stick_ +
                "/nl\\ntime=2026-01-01T00:00:00Z level=error msg=FORGED.swu\", new file name: \"" +
                shown + "\""});
  EXPECT_EQ(log_.Matching("Installing software upgrade"),
            std::vector<std::string>{"info: Installing software upgrade \"" + shown + "\""});
  EXPECT_EQ(log_.Matching("Removing"),
            std::vector<std::string>{"trace: Removing \"" + shown + "\""});
  EXPECT_EQ(log_.Matching("ready: version"),
            std::vector<std::string>{
                "info: Upgrade Application sw-description ready: version \"1.4.0\\x1b[2J\""});
  EXPECT_EQ(log_.Matching("Successfully updated"),
            std::vector<std::string>{"info: Successfully updated software to \"1.4.0\\x1b[2J\""});
  EXPECT_EQ(stdout_.str(), "Executing command: swupdate -i \"" + shown + "\" -e stable,bootB\n");
}

// Yes to an application image: the installer is started on the other slot from the worker,
// the start is shown, and the progress follows until Successful (whose acknowledgement
// reboots) and Done.
TEST_F(UpgradeTest, ApplicationInstallProgressAndReboot) {
  const std::string app = Archive("app.swu", kAppDescription);
  Offer(app);
  display_.questions[0].answer(true);
  StepUntilDisplayCalls(2);
  EXPECT_EQ(log_.Matching("Installing software upgrade"),
            std::vector<std::string>{"info: Installing software upgrade \"" + app + "\""});
  EXPECT_EQ(Lines("fw_printenv"),
            (std::vector<std::string>{"fw_printenv bootpart", "fw_printenv rootpart"}));
  EXPECT_EQ(Lines("swupdate"), std::vector<std::string>{"swupdate -i " + app + " -e stable,bootB"});
  EXPECT_TRUE(runner_.fake.Calls().back().started);
  EXPECT_EQ(display_.shown[0].record, (Record{"Application", UState::Initialising, 0, "to 1.4.0"}));
  EXPECT_EQ(reporter_->starts, 1);

  reporter_->records = {Record{"", UState::InProgress, 40, "writing"},
                        Record{"", UState::Successful, 100, "SWUPDATE successful"}};
  upgrade_->Update();
  EXPECT_EQ(display_.shown.back().record,
            (Record{"Application", UState::InProgress, 40, "writing"}));
  EXPECT_FALSE(display_.shown.back().done);
  upgrade_->Update();
  EXPECT_EQ(display_.shown.back().record,
            (Record{"Application", UState::Successful, 100, "version 1.4.0"}));
  ASSERT_TRUE(display_.shown.back().done);
  EXPECT_EQ(upgrade_->CurrentState(), State::Installed);
  EXPECT_EQ(log_.Matching("Successfully updated"),
            std::vector<std::string>{"info: Successfully updated software to \"1.4.0\""});

  // Done: the client stops and the archive goes; state 2 stays until the acknowledgement.
  reporter_->records = {Record{"", UState::Done, 0, ""}};
  upgrade_->Update();
  EXPECT_EQ(display_.shown.back().record, (Record{"Application", UState::Done, 0, ""}));
  EXPECT_EQ(upgrade_->CurrentState(), State::Installed);
  EXPECT_FALSE(reporter_->running);
  EXPECT_FALSE(fs::exists(app));
  EXPECT_EQ(rebooter_.reboots, 0);

  // The acknowledgement comes from the UI thread; the main loop acts on it.
  std::thread([done = display_.shown[display_.shown.size() - 2].done] { done(); }).join();
  EXPECT_EQ(rebooter_.reboots, 0);
  upgrade_->Update();
  EXPECT_EQ(rebooter_.reboots, 1);
  EXPECT_EQ(log_.Matching("Installation done").size(), 2U);
  display_.shown[display_.shown.size() - 2].done();  // a second press does nothing more
  upgrade_->Update();
  EXPECT_EQ(rebooter_.reboots, 1);

  // Nothing more is offered in state 2.
  Event(Archive("next.swu", kAppDescription));
  EXPECT_EQ(display_.questions.size(), 1U);
}

TEST_F(UpgradeTest, VerboseMarkerAndSilentInstaller) {
  WriteFile(root_ / "verbose", "");
  const std::string app = Archive("app.swu", kAppDescription);
  Offer(app);
  display_.questions[0].answer(true);
  StepUntilDisplayCalls(2);
  EXPECT_EQ(Lines("swupdate"),
            std::vector<std::string>{"swupdate -v -i " + app + " -e stable,bootB"});
  EXPECT_EQ(stdout_.str(), "Executing command: swupdate -v -i \"" + app + "\" -e stable,bootB\n");

  // The client's silence rule: Failed, then Done, which ends the handling without reboot.
  reporter_->records = {Record{"", UState::Failed, 0, ""}, Record{"", UState::Done, 0, ""}};
  upgrade_->Update();
  EXPECT_EQ(display_.shown.back().record, (Record{"Application", UState::Failed, 0, ""}));
  upgrade_->Update();
  EXPECT_EQ(upgrade_->CurrentState(), State::Watching);
  EXPECT_FALSE(fs::exists(app));
  EXPECT_EQ(rebooter_.reboots, 0);
}

// Slots that do not match: "Init Command Failed", the archive stays and nothing more is
// offered (state 1).
TEST_F(UpgradeTest, MismatchedSlotsKeepTheArchiveAndStopDetection) {
  runner_.fake.On({"fw_printenv", "rootpart"}, platform::ExitWith(0, "rootpart=6\n"));
  const std::string app = Archive("app.swu", kAppDescription);
  Offer(app);
  display_.questions[0].answer(true);
  StepUntilDisplayCalls(2);
  EXPECT_EQ(display_.shown[0].record,
            (Record{"Application", UState::InitialiseFail, 0, "Init Command Failed"}));
  EXPECT_EQ(log_.Matching("mismatched"),
            std::vector<std::string>{"error: mismatched or unexpect bootpart/rootpart 1/6"});
  EXPECT_EQ(upgrade_->CurrentState(), State::Handling);
  EXPECT_TRUE(Lines("swupdate").empty());
  EXPECT_EQ(reporter_->starts, 0);
  EXPECT_TRUE(fs::exists(app));
  Event(Archive("next.swu", kAppDescription));
  upgrade_->Update();
  EXPECT_EQ(display_.questions.size(), 1U);
  EXPECT_EQ(watcher_->Pending(), 1U);  // looked at only after a return to state 0
}

TEST_F(UpgradeTest, BootloaderInstall) {
  const std::string boot = Archive("boot.swu", kBootDescription);
  runner_.fake.On({"swupdate"}, platform::ExitWith(0, "[ERROR] bad image\n"));
  Offer(boot);
  display_.questions[0].answer(true);
  StepUntilDisplayCalls(2);
  EXPECT_EQ(log_.Matching("Installing bootloader update"),
            std::vector<std::string>{
                "info: Installing bootloader update {{Bootloader \"2023.04\"} \"" + boot + "\"}"});
  EXPECT_EQ(Lines("swupdate"),
            std::vector<std::string>{"swupdate -i " + boot + " -e stable,uboot"});
  EXPECT_EQ(display_.shown[0].record,
            (Record{"Bootloader", UState::InitialiseFail, 0, "Bootloader install failed"}));
  EXPECT_EQ(log_.Matching("bootloader install failed with"),
            std::vector<std::string>{
                "error: bootloader install failed with swupdate responded with: \"[ERROR] bad "
                "image\\n\""});
  EXPECT_EQ(upgrade_->CurrentState(), State::Handling);
  EXPECT_TRUE(fs::exists(boot));
}

// The boot loader is written on the worker: the answer (on the UI thread) returns at once
// and the main loop goes on stepping while the installer runs; the success comes after.
TEST_F(UpgradeTest, BootloaderIsWrittenOffTheUiThreadAndTheMainLoop) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> writing{false};
  runner_.fake.On({"swupdate"}, [&](const std::vector<std::string>&) {
    writing = true;
    released.wait();
    return platform::ExitWith(0, "Software updated successfully\n");
  });
  const std::string boot = Archive("boot.swu", kBootDescription);
  Offer(boot);

  std::future<void> answered;  // the UI thread's call of the answer
  std::atomic<int> passes{0};
  std::jthread mainLoop;
  struct Releaser {  // declared last, so it lets the installer end before anything waits
    std::promise<void>& p;
    bool done = false;
    void Release() {
      if (!std::exchange(done, true)) {
        p.set_value();
      }
    }
    ~Releaser() { Release(); }
  } releaser{release};

  answered =
      std::async(std::launch::async, [answer = display_.questions[0].answer] { answer(true); });
  ASSERT_EQ(answered.wait_for(10s), std::future_status::ready) << "the answer waited";
  mainLoop = std::jthread([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      upgrade_->Update();
      ++passes;
      std::this_thread::sleep_for(1ms);
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return writing.load(); }));
  const int before = passes.load();
  ASSERT_TRUE(WaitUntil([&] { return passes.load() > before + 10; }))
      << "the main loop waits for the installer";
  EXPECT_EQ(display_.Calls(), 1U);  // the question only, so far
  releaser.Release();
  ASSERT_TRUE(WaitUntil([&] { return display_.Calls() == 2; }));
  mainLoop.request_stop();
  mainLoop.join();

  EXPECT_EQ(display_.shown[0].record, (Record{"Bootloader", UState::Successful, 0,
                                              "Bootloader updated to\nversion 2023.04"}));
  ASSERT_TRUE(display_.shown[0].done);
  EXPECT_EQ(upgrade_->CurrentState(), State::Installed);
  display_.shown[0].done();
  upgrade_->Update();
  EXPECT_EQ(rebooter_.reboots, 1);
  EXPECT_FALSE(fs::exists(boot));
}

// An answer given twice, or about an archive that is no longer the one offered, changes
// nothing.
TEST_F(UpgradeTest, LateAndRepeatedAnswersAreIgnored) {
  Offer(Archive("a.swu", kAppDescription));
  const auto first = display_.questions[0].answer;
  first(false);
  first(true);
  upgrade_->Update();
  EXPECT_EQ(upgrade_->CurrentState(), State::Watching);
  EXPECT_TRUE(Lines("swupdate").empty());

  Offer(Archive("b.swu", kAppDescription));
  first(true);  // about a.swu
  upgrade_->Update();
  EXPECT_EQ(upgrade_->CurrentState(), State::Handling);
  EXPECT_TRUE(Lines("fw_printenv").empty());
  EXPECT_EQ(display_.shown.size(), 0U);
}

TEST_F(UpgradeTest, CloseClosesTheWatcherAndStopsTheClient) {
  Offer(Archive("app.swu", kAppDescription));
  display_.questions[0].answer(true);
  StepUntilDisplayCalls(2);
  EXPECT_TRUE(reporter_->running);
  EXPECT_FALSE(upgrade_->Close());
  EXPECT_TRUE(*watcherClosed_);
  EXPECT_FALSE(reporter_->running);
  EXPECT_FALSE(upgrade_->Close());
}

// --- The whole road ----------------------------------------------------------------------

// The real watcher on the stick folder, the real progress client on the installer's socket
// under the device root, real programs: cpio and rm, and stand-ins for fw_printenv and
// swupdate on PATH. The archive's hostile name reaches every program as one argument: no
// shell ever reads it.
TEST(UpgradeRoad, FromTheStickToTheReboot) {
  testsupport::TempDir root("upgrade-road");
  const std::string bin = root / "bin";
  const std::string stick = root / "mnt/usbmount";
  fs::create_directories(bin);
  fs::create_directories(stick);
  fs::create_directories(root / "tmp");
  fs::create_directories(root / "src");
  WriteFile(bin + "/fw_printenv",
            "#!/bin/sh\ncase \"$1\" in bootpart) echo bootpart=2;; "
            "rootpart) echo rootpart=6;; *) exit 1;; esac\n");
  WriteFile(bin + "/swupdate",
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$SWU_LOG.tmp\"\n"
            "mv \"$SWU_LOG.tmp\" \"$SWU_LOG\"\n");
  fs::permissions(bin + "/fw_printenv", fs::perms::owner_all);
  fs::permissions(bin + "/swupdate", fs::perms::owner_all);
  const testsupport::DeviceRootGuard device(root.Path());
  const testsupport::EnvGuard path("PATH", bin + ":" + std::getenv("PATH"));
  const testsupport::EnvGuard log("SWU_LOG", root / "swupdate.args");

  testsupport::RecordingLogger logger;
  FakeConfig config;  // the socket: /tmp/swupdateprog under the device root
  RecordingDisplay display;
  CountingRebooter rebooter;
  platform::ProcessRunner runner;
  platform::FakeClock clock;
  std::ostringstream out;
  swupdate::testing::ProgressServer installer(root / "tmp/swupdateprog");
  ASSERT_TRUE(installer.Listening());
  {
    auto manager =
        Upgrade::New(logger, config, display, rebooter,
                     Options{.Runner = &runner, .Clock = &clock, .FileOptions = {.Stdout = &out}});
    manager->Init();

    // A shell would run "touch PWNED" here (${IFS} reads as a blank). A name with a real
    // blank, "x;touch PWNED;.swu", would reach the programs as "x;touchPWNED;.swu".
    const std::string name = "x;touch${IFS}PWNED;.swu";
    const std::string offered = stick + "/" + name;
    WriteFile(root / "src/sw-description", kAppDescription);
    MakeArchive(root / "src", stick + "/" + name, {"sw-description"});
    ASSERT_TRUE(WaitUntil([&] {
      manager->Update();
      clock.Advance(200ms);  // past the watcher's debounce
      return display.Calls() == 1;
    }));
    ASSERT_EQ(display.questions.size(), 1U);
    EXPECT_EQ(display.questions[0].version, "1.4.0");
    display.questions[0].answer(true);
    ASSERT_TRUE(WaitUntil([&] {
      manager->Update();
      return display.Calls() == 2;
    }));
    EXPECT_EQ(display.shown[0].record,
              (Record{"Application", UState::Initialising, 0, "to 1.4.0"}));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(root / "swupdate.args"); }));
    EXPECT_EQ(helpers::ReadFile(root / "swupdate.args", 4096).value_or(""),
              "-i\n" + offered + "\n-e\nstable,bootA\n");

    // The installer reports on its socket.
    const auto conn = installer.Accept();
    ASSERT_TRUE(conn.Valid());
    ASSERT_TRUE(swupdate::testing::Send(
        conn, swupdate::testing::Encode({.status = 2, .curStepPercent = 30, .information = "w"})));
    ASSERT_TRUE(WaitUntil([&] {
      manager->Update();
      return display.Calls() == 3;
    }));
    EXPECT_EQ(display.shown[1].record, (Record{"Application", UState::InProgress, 30, "w"}));
    ASSERT_TRUE(swupdate::testing::Send(
        conn, swupdate::testing::Encode({.status = 3}) + swupdate::testing::Encode({.status = 6})));
    ASSERT_TRUE(WaitUntil([&] {
      manager->Update();
      return display.Calls() == 5;
    }));
    EXPECT_EQ(display.shown[2].record,
              (Record{"Application", UState::Successful, 0, "version 1.4.0"}));
    EXPECT_EQ(display.shown[3].record.State, UState::Done);
    EXPECT_EQ(manager->CurrentState(), State::Installed);
    EXPECT_FALSE(fs::exists(offered));
    display.shown[2].done();
    manager->Update();
    EXPECT_EQ(rebooter.reboots, 1);
  }
  for (const auto& e : fs::recursive_directory_iterator(root.Path())) {
    EXPECT_NE(e.path().filename(), "PWNED") << e.path();
  }
  EXPECT_FALSE(fs::exists("PWNED"));
  EXPECT_TRUE(fs::is_empty(root / "tmp/") ||
              std::all_of(fs::directory_iterator(root / "tmp"), fs::directory_iterator(),
                          [](const auto& e) { return e.path().filename() == "swupdateprog"; }));
}

}  // namespace
}  // namespace upgrade
