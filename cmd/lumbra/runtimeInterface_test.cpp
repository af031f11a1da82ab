/*
 * Tests RuntimeInterface against a fake command runner, a display that records its calls, a log
 * kept in memory and a real marker file in a temporary directory. Each test makes a request, polls
 * ExitApplication a counted number of times, and then checks the display calls, the started
 * commands, the log lines and whether the marker is still there.
 */
#include "cmd/lumbra/runtimeInterface.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace lumbra {
namespace {

namespace fs = std::filesystem;

// Records the calls the exit road makes on the display.
class FakeDisplay final : public appMain::ExitAppDisplayer {
 public:
  void CloseConfirmDialog(const std::string& text) override {
    calls.push_back("CloseConfirmDialog(" + text + ")");
  }
  void RecoverFromFailedShutdown(bool answer) override {
    calls.push_back(std::string("RecoverFromFailedShutdown(") + (answer ? "true" : "false") + ")");
  }
  void ShowConfirmDialog(const std::string& title, const std::string& message,
                         tpdisplay::DialogBtnOpts buttons,
                         std::function<void(bool)> callback) override {
    calls.push_back("ShowConfirmDialog(" + title + "|" + message + "|" +
                    std::to_string(static_cast<int>(buttons)) + "|" +
                    (callback ? "callback" : "none") + ")");
    lastCallback = std::move(callback);
  }
  void UpdateFromUserInput() override { calls.push_back("UpdateFromUserInput"); }

  std::vector<std::string> calls;
  std::function<void(bool)> lastCallback;
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    marker_ = systemState::SystemState((dir_ / "lumbra_info").string());
    // SetScreenNumber writes the marker, so markerPresent is true until SetCleanExit removes it.
    ASSERT_FALSE(marker_.SetScreenNumber(3));
  }

  bool poll() { return rt_.ExitApplication(log_, display_); }
  // Polls n times and answers whether any of them said to end.
  bool pollTimes(int n) {
    bool any = false;
    for (int i = 0; i < n; ++i) {
      // poll() comes first so every poll runs even after an earlier one answered true; `any ||
      // poll()` would skip the later polls.
      any = poll() || any;
    }
    return any;
  }
  bool markerPresent() const { return !marker_.DidExitCleanly(); }

  testsupport::TempDir tmp_{"runtimeTest"};
  const fs::path dir_{tmp_.Path()};
  // Replaced in SetUp by one whose file lies in the temporary directory. rt_ holds a reference to
  // this member, so it sees the replacement.
  systemState::SystemState marker_{""};
  testsupport::FakeCommandRunner runner_;
  testsupport::FakeClock clock_;
  testsupport::MemorySink out_;
  logging::Logger log_{out_.sink(), clock_};
  FakeDisplay display_;
  // Declared after runner_ and marker_, so both exist before rt_ keeps references to them.
  RuntimeInterface rt_{runner_, marker_};
};

// These are the display calls made just before the command: the confirm dialog closed with empty
// text, then the redraw.
const std::vector<std::string> kActionCalls = {"CloseConfirmDialog()", "UpdateFromUserInput"};

TEST_F(RuntimeTest, RequestActsAtTheTenthPoll) {
  const struct {
    void (RuntimeInterface::*request)();
    std::string command;
    std::string logLine;
  } cases[] = {
      {&RuntimeInterface::Reboot, "reboot", "level=info msg=Exiting/Rebooting application"},
      {&RuntimeInterface::Shutdown, "poweroff", "level=info msg=Exiting/Shutting-Down application"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Each case puts back the marker and clears the runner, display and log records, and it builds
    // its own RuntimeInterface, so the second case starts from nothing.
    ASSERT_FALSE(marker_.SetScreenNumber(3));
    runner_.ClearCalls();
    display_.calls.clear();
    out_.Clear();
    RuntimeInterface rt(runner_, marker_);
    auto poll = [&] { return rt.ExitApplication(log_, display_); };

    EXPECT_FALSE(poll());  // nothing requested
    (rt.*c.request)();
    // These nine polls take the count from 10 down to 1 and act on nothing.
    for (int i = 1; i <= 9; ++i) {
      EXPECT_FALSE(poll()) << "poll " << i;
    }
    EXPECT_TRUE(display_.calls.empty());
    EXPECT_TRUE(runner_.Calls().empty());
    EXPECT_TRUE(markerPresent());

    // The tenth poll brings the count to 0: the display calls, the command and the removal of the
    // marker all happen on it.
    EXPECT_TRUE(poll());
    EXPECT_EQ(display_.calls, kActionCalls);
    ASSERT_EQ(runner_.Calls().size(), 1U);
    EXPECT_EQ(runner_.Calls()[0].argv, std::vector<std::string>{c.command});
    EXPECT_TRUE(runner_.Calls()[0].started);
    EXPECT_FALSE(markerPresent());
    EXPECT_EQ(out_.Messages(), std::vector<std::string>{c.logLine});
    // It stays ended without acting again.
    EXPECT_TRUE(poll());
    EXPECT_EQ(runner_.Calls().size(), 1U);
  }
}

TEST_F(RuntimeTest, RepeatedRequestRestartsTheCountAndTheLastWins) {
  rt_.Reboot();
  // Five polls leave a count of 5. Shutdown restarts it at 10, so nine more leave 1, and the
  // fifteenth poll overall acts with poweroff.
  EXPECT_FALSE(pollTimes(5));
  rt_.Shutdown();
  EXPECT_FALSE(pollTimes(9));
  EXPECT_TRUE(runner_.Calls().empty());
  EXPECT_TRUE(poll());
  EXPECT_EQ(runner_.CallLines(), std::vector<std::string>{"poweroff"});
}

TEST_F(RuntimeTest, RebootThatCannotStartIsWithdrawn) {
  runner_.FailStart({"reboot"}, helpers::Error::New("starting reboot: no such file or directory"));
  rt_.Reboot();
  // The tenth poll tries the start, fails and withdraws the request, so no poll answers true.
  EXPECT_FALSE(pollTimes(10));
  EXPECT_EQ(
      display_.calls,
      (std::vector<std::string>{
          "CloseConfirmDialog()", "UpdateFromUserInput",
          "ShowConfirmDialog(|Error auto-restarting\n\nPlease power off\nand on again|1|none)"}));
  EXPECT_EQ(
      out_.Messages(),
      std::vector<std::string>{
          "level=error msg=Reboot command failed: starting reboot: no such file or directory"});
  EXPECT_FALSE(markerPresent());  // removed before the start was tried
  // After the withdrawal only exitApp is cleared; the action stays Reboot and the count stays 0.
  const auto f = rt_.Snapshot();
  EXPECT_FALSE(f.exitApp);
  EXPECT_EQ(f.action, ExitAction::Reboot);
  EXPECT_EQ(f.rebootAfter, 0);
  // With exitApp cleared, further polls start nothing.
  EXPECT_FALSE(pollTimes(20));
  EXPECT_EQ(runner_.Calls().size(), 1U);
}

TEST_F(RuntimeTest, PowerOffThatCannotStartOffersRecoveryAndALaterRequestCountsAgain) {
  runner_.FailStart({"poweroff"}, helpers::Error::New("starting poweroff: permission denied"));
  rt_.Shutdown();
  EXPECT_FALSE(pollTimes(10));
  ASSERT_EQ(display_.calls.size(), 3U);
  EXPECT_EQ(display_.calls[2],
            "ShowConfirmDialog(|Error shutting down\n\nPlease retry, or\nhold POWER and DOWN "
            "buttons\ntogether for 15s to force\na hard shutdown|1|callback)");
  EXPECT_TRUE(
      out_.Contains("level=error msg=poweroff command failed: starting poweroff: "
                    "permission denied"));
  ASSERT_TRUE(display_.lastCallback);
  // Each answer is passed on to RecoverFromFailedShutdown, giving calls[3] true and the last call
  // false.
  display_.lastCallback(true);
  display_.lastCallback(false);
  EXPECT_EQ(display_.calls.back(), "RecoverFromFailedShutdown(false)");
  EXPECT_EQ(display_.calls[3], "RecoverFromFailedShutdown(true)");
  EXPECT_FALSE(rt_.Snapshot().exitApp);

  runner_.On({"poweroff"}, testsupport::ExitWith(0));  // later rules win: it starts now
  // A new request raises the request number and restarts the count at 10, so it acts on the tenth
  // poll after it.
  rt_.Shutdown();
  EXPECT_FALSE(pollTimes(9));
  EXPECT_TRUE(poll());
  EXPECT_EQ(runner_.CallLines(), (std::vector<std::string>{"poweroff", "poweroff"}));
}

TEST_F(RuntimeTest, CloseEndsAtTheNextPollWithoutCommand) {
  rt_.Close();
  // With no count running, the first poll ends the loop.
  EXPECT_TRUE(poll());
  EXPECT_TRUE(display_.calls.empty());
  EXPECT_TRUE(runner_.Calls().empty());
  EXPECT_TRUE(markerPresent());
  EXPECT_TRUE(out_.Lines().empty());
}

TEST_F(RuntimeTest, CloseDuringAPendingRebootStartsNoCommand) {
  rt_.Reboot();
  EXPECT_FALSE(pollTimes(3));
  rt_.Close();  // the last request wins: a plain exit, never a power-off
  // Three polls took the count from 10 to 7. Close keeps the count and switches to Exit, six polls
  // leave 1, and the next reaches 0, where the handler returns at once.
  EXPECT_FALSE(pollTimes(6));
  EXPECT_TRUE(poll());
  EXPECT_TRUE(runner_.Calls().empty());
  EXPECT_TRUE(markerPresent());
}

}  // namespace
}  // namespace lumbra
