/*
 * Tests for the clock, the device root, the process runner with its fake, and the UI executor.
 * Each test builds its own objects. The real runner starts actual programs such as sh, printf,
 * yes, head and sleep, and checks exact messages and output. Checks that depend on timing use
 * bounds far looser than the waits involved, so a slow machine still passes while a call that
 * ignored a stop or waited on a background child would not. The fake clock moves only through its
 * own calls.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/platform/uiExecutor.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/files.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/text.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;

// SleepFor moves the steady and the wall readings by the same amount. SetWall moves the wall
// reading alone. A sleep whose token is already stopped returns false and leaves both readings
// where they were.
TEST(Clock, FakeMovesOnlyWhenTold) {
  testsupport::FakeClock clock;
  const auto steady = clock.Steady();
  const auto wall = clock.Now();
  EXPECT_TRUE(clock.SleepFor(10ms));
  EXPECT_EQ(clock.Steady() - steady, 10ms);
  EXPECT_EQ(clock.Now() - wall, 10ms);
  clock.SetWall(wall - 1h);  // the system time is set back; steady time goes on
  EXPECT_EQ(clock.Now(), wall - 1h);
  EXPECT_EQ(clock.Steady() - steady, 10ms);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(clock.SleepFor(1s, stop.get_token()));
  EXPECT_EQ(clock.Steady() - steady, 10ms);
}

// The stopper thread asks for a stop after 20ms. The 20s bound is far above that and far below the
// 30s asked for, so it fails only if the sleep ran its full length.
TEST(Clock, SystemSleepEndsEarlyOnStop) {
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(DefaultClock().SleepFor(30s, stop.get_token()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  // With no token to stop it, a short sleep runs to its end and reports true.
  EXPECT_TRUE(DefaultClock().SleepFor(1ms));
}

// Sleeps too long to add to the clock end only on stop; the most negative one at once.
TEST(Clock, SystemSleepAtTheEndsOfTheDurationRange) {
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  // The stopper ends this wait after about 20ms, so a true result here would mean the longest
  // duration was treated as already over.
  EXPECT_FALSE(DefaultClock().SleepFor(std::chrono::nanoseconds::max(), stop.get_token()));
  // The most negative duration needs no stop and no stopper to return.
  EXPECT_TRUE(DefaultClock().SleepFor(std::chrono::nanoseconds::min()));
}

// An unset root, an empty root and "/" all leave the path unchanged, and so does a relative path.
// Extra trailing slashes on the root collapse: "/tmp/dev-root//" with "/etc/hostname" gives
// "/tmp/dev-root/etc/hostname".
TEST(DeviceRoot, PathsMoveUnderTheRootOnlyWhenSet) {
  const struct {
    const char* root;  // nullptr: unset
    const char* path;
    const char* want;
  } cases[] = {
      {nullptr, "/dev/ttymxc1", "/dev/ttymxc1"},
      {"", "/sys/class/leds", "/sys/class/leds"},
      {"/tmp/dev-root", "/dev/fb0", "/tmp/dev-root/dev/fb0"},
      {"/tmp/dev-root//", "/etc/hostname", "/tmp/dev-root/etc/hostname"},
      {"/", "/proc/net/route", "/proc/net/route"},
      {"/tmp/dev-root", "support/zovconfig.json", "support/zovconfig.json"},
  };
  for (const auto& c : cases) {
    // A null root in the table becomes nullopt, which means unset, as opposed to the empty string
    // of the second case.
    const testsupport::DeviceRootGuard root(c.root != nullptr ? std::optional<std::string>(c.root)
                                                              : std::nullopt);
    EXPECT_EQ(DevicePath(c.path), c.want) << (c.root ? c.root : "(unset)");
  }
}

// Standard error joins the output in the order written ("out\nerr\n"). A nonzero exit yields both
// the status and an error message, and keeps what was printed before the exit.
TEST(ProcessRunner, CapturesCombinedOutputAndStatus) {
  ProcessRunner runner;
  const auto ok = runner.Run({{"sh", "-c", "echo out; echo err >&2"}, std::nullopt});
  EXPECT_FALSE(ok.err) << ok.err.Message();
  EXPECT_EQ(ok.exitStatus, 0);
  EXPECT_EQ(ok.output, "out\nerr\n");

  const auto failed = runner.Run({{"sh", "-c", "printf partial; exit 3"}, std::nullopt});
  EXPECT_EQ(failed.exitStatus, 3);
  EXPECT_EQ(failed.output, "partial");
  EXPECT_EQ(failed.err.Message(), "exit status 3");

  // The shell kills itself, so there is no exit status to report: -1 and a signal message take its
  // place.
  const auto killed = runner.Run({{"sh", "-c", "kill -9 $$"}, std::nullopt});
  EXPECT_EQ(killed.exitStatus, -1);
  EXPECT_EQ(killed.err.Message(), "signal: killed");
}

// Each argv element reaches printf as one argument, so spaces, $, ; and backquotes come back
// unchanged instead of being expanded or split.
TEST(ProcessRunner, ArgumentsAreNeverInterpretedByAShell) {
  ProcessRunner runner;
  const auto r = runner.Run({{"printf", "%s|", "a b", "$HOME;rm -rf x", "`id`"}, std::nullopt});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.output, "a b|$HOME;rm -rf x|`id`|");
}

// Run reports a program that cannot be found as "starting <name>: <cause>". Start returns the same
// failure as a set error. An empty argv is an error as well.
TEST(ProcessRunner, MissingProgramIsAnError) {
  ProcessRunner runner;
  const auto r = runner.Run({{"no-such-program-here"}, std::nullopt});
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err.Message(), "starting no-such-program-here: no such file or directory");
  EXPECT_TRUE(runner.Start({{"no-such-program-here"}, std::nullopt}));
  EXPECT_TRUE(runner.Run({{}, std::nullopt}).err);
}

// Cut at the NUL, "x\0y" would name the file "x": the command is refused before it starts,
// by the real runner and the fake alike.
TEST(CommandRunners, AnArgumentOrFolderHoldingANulByteIsRefusedNotCut) {
  testsupport::TempDir tmp("nulArgs");
  const std::string cut = (std::filesystem::path(tmp.Path()) / "x").string();
  // The length 2 is needed: built from the literal alone, the string would stop at the NUL and add
  // nothing.
  const std::string nul = cut + std::string("\0y", 2);
  const struct {
    const char* name;
    Command cmd;
    std::string err;
  } cases[] = {
      {"argument",
       {.argv = {"touch", nul}, .timeout = std::nullopt},
       "starting \"touch\": argument " + helpers::Quote(nul) + ": holds a NUL byte"},
      {"program",
       {.argv = {"touch" + std::string(1, '\0'), cut}, .timeout = std::nullopt},
       "starting \"touch\\x00\": argument \"touch\\x00\": holds a NUL byte"},
      {"working folder",
       {.argv = {"touch", "y"}, .timeout = std::nullopt, .workingDir = nul},
       "starting \"touch\": working folder " + helpers::Quote(nul) + ": holds a NUL byte"},
  };
  ProcessRunner real;
  testsupport::FakeCommandRunner fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both runners go through the CommandRunner base pointer, so the fake is held to the same
    // refusal, the same message and the same error kind as the real one.
    for (CommandRunner* runner :
         {static_cast<CommandRunner*>(&real), static_cast<CommandRunner*>(&fake)}) {
      const auto r = runner->Run(c.cmd);
      EXPECT_TRUE(helpers::Is(r.err, helpers::ErrNulByte));
      EXPECT_EQ(r.err.Message(), c.err);
      EXPECT_TRUE(helpers::Is(runner->Start(c.cmd), helpers::ErrNulByte));
    }
  }
  // The cut name never appears, so touch did not run on the part before the NUL in any case.
  EXPECT_FALSE(std::filesystem::exists(cut));
}

TEST(ProcessRunner, TimeOutKillsAndBackgroundChildrenDoNotHoldItUp) {
  ProcessRunner runner;
  // A 100ms limit on a 30s sleep: the message names the program and the limit, and the error is
  // ErrTimedOut.
  const auto slow = runner.Run({{"sleep", "30"}, 100ms});
  ASSERT_TRUE(slow.err);
  EXPECT_EQ(slow.err.Message(), "sleep: timed out after 100ms");
  EXPECT_TRUE(helpers::Is(slow.err, ErrTimedOut));

  // The shell ends at once but leaves a child holding the output pipe open.
  const auto start = std::chrono::steady_clock::now();
  // If the runner waited for the pipe to close, the background sleep 30 would hold it past both
  // the 20s limit and the 15s bound.
  const auto r = runner.Run({{"sh", "-c", "sleep 30 & echo started"}, 20s});
  EXPECT_FALSE(r.err) << r.err.Message();
  EXPECT_EQ(r.output, "started\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

// What a program writes beyond the command's limit is never kept: the program is stopped at
// the first byte past it, and the result holds exactly the limit. Programs that would write
// for ever (yes) or far more than the default limit (100 MB) end the run all the same.
TEST(ProcessRunner, OutputBeyondTheLimitStopsTheProgram) {
  // With apart false, standard error joins the output, so errorOutput stays empty. The case of
  // exactly 65536 bytes ends with no error, because only a byte past the limit counts. In the
  // fourth case standard error alone reaches the limit: 4 bytes of "out\n" are kept, and 65536 of
  // the 70000 written.
  const struct {
    std::vector<std::string> argv;
    std::size_t limit;
    bool apart;
    std::size_t wantOut, wantErr;  // the sizes kept
    std::string err;               // "" for none
  } cases[] = {
      {{"yes"}, 65536, false, 65536, 0, "yes: stopped: output larger than 65536 bytes"},
      {{"head", "-c", "100000000", "/dev/zero"},
       kDefaultMaxOutput,
       false,
       kDefaultMaxOutput,
       0,
       "head: stopped: output larger than 4194304 bytes"},
      {{"head", "-c", "65536", "/dev/zero"}, 65536, false, 65536, 0, ""},  // exactly the limit
      {{"sh", "-c", "echo out; head -c 70000 /dev/zero >&2"},
       65536,
       true,
       4,
       65536,
       "sh: stopped: output larger than 65536 bytes"},
      {{"sh", "-c", "echo out; echo err >&2"}, 65536, true, 4, 4, ""},
  };
  ProcessRunner runner;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.front() + " " + std::to_string(c.limit));
    // The 60s limit stops yes from hanging the suite if the output limit did not end it.
    Command cmd{.argv = c.argv, .timeout = 60s};
    cmd.maxOutput = c.limit;
    cmd.separateErrorOutput = c.apart;
    const auto r = runner.Run(cmd);
    EXPECT_EQ(r.err.Message(), c.err);
    // ErrOutputTooLarge is set exactly in the cases that expect a message.
    EXPECT_EQ(helpers::Is(r.err, ErrOutputTooLarge), !c.err.empty());
    EXPECT_EQ(r.output.size(), c.wantOut);
    EXPECT_EQ(r.errorOutput.size(), c.wantErr);
  }
}

TEST(ProcessRunner, StartDoesNotWait) {
  ProcessRunner runner;
  const auto start = std::chrono::steady_clock::now();
  // No error means the program started, and the 150ms bound shows Start returned before the 200ms
  // program could end.
  EXPECT_FALSE(runner.Start({{"sleep", "0.2"}, std::nullopt}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 150ms);
}

// The program runs in the folder given; this process's folder never changes. A folder that
// cannot be entered is a start error, as a missing program is.
TEST(ProcessRunner, WorkingFolderIsTheProgramsAlone) {
  const testsupport::TempDir dir("runner-cwd");
  ProcessRunner runner;
  const std::filesystem::path before = std::filesystem::current_path();

  const auto r = runner.Run(
      {.argv = {"sh", "-c", "pwd; echo made > here"}, .timeout = 10s, .workingDir = dir.Path()});
  EXPECT_FALSE(r.err) << r.err.Message();
  // The canonical form is compared, so a temporary folder reached through a symbolic link still
  // matches what pwd prints.
  EXPECT_EQ(r.output, std::filesystem::canonical(dir.Path()).string() + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "here"));
  // The child's working folder is set for that program alone, and the test process stays where it
  // was.
  EXPECT_EQ(std::filesystem::current_path(), before);

  const Command missing{.argv = {"true"}, .timeout = 10s, .workingDir = dir / "gone"};
  const auto failed = runner.Run(missing);
  ASSERT_TRUE(failed.err);
  // A folder that cannot be entered gives the same "starting <name>: <cause>" shape as a missing
  // program.
  EXPECT_EQ(failed.err.Message(), "starting true: no such file or directory");
  EXPECT_TRUE(runner.Start(missing));
}

// Started with stdoutToParent, the program writes to this process's standard output (here a
// forked child's, sent to a file) and runs in its own folder; its standard error goes nowhere.
TEST(ProcessRunner, StartedProgramCanWriteToOurStandardOutput) {
  const testsupport::TempDir dir("runner-stdout");
  // The redirection happens in a forked child, so dup2 replaces that child's standard output and
  // never the test runner's.
  const std::string report = testsupport::RunInChild([&]() -> std::string {
    const int out = ::open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) {
      return "cannot redirect standard output";
    }
    ProcessRunner runner;
    if (helpers::Error err = runner.Start({.argv = {"sh", "-c", "pwd; echo err >&2; echo end"},
                                           .timeout = std::nullopt,
                                           .workingDir = dir.Path(),
                                           .stdoutToParent = true})) {
      return err.Message();
    }
    return "";
  });
  EXPECT_EQ(report, "");
  const std::string want = std::filesystem::canonical(dir.Path()).string() + "\nend\n";
  std::string got;
  // Start returns before the program writes, so the file is polled for up to 1000 × 5ms, about 5s,
  // stopping as soon as it matches. "err" is absent from the wanted text because standard error
  // goes nowhere.
  for (int i = 0; i < 1000 && got != want; ++i) {  // the program runs on in the background
    std::this_thread::sleep_for(5ms);
    got = helpers::ReadFile(dir / "stdout", 4096).value_or("");
  }
  EXPECT_EQ(got, want);
}

TEST(FakeCommandRunner, RecordsCallsAndAnswersByPrefix) {
  testsupport::FakeCommandRunner fake;
  // Answers are chosen by argv prefix. The longer prefix for "wpa_cli -i wlan0 status" beats the
  // plain "wpa_cli" answer, so that call exits 1 while "wpa_cli reconfigure" gets "OK\n".
  fake.On({"wpa_cli"}, testsupport::ExitWith(0, "OK\n"));
  fake.On({"wpa_cli", "-i", "wlan0", "status"}, testsupport::ExitWith(1, "FAIL\n"));
  // An answer function sees the whole argv: "iw dev wlan0 link" has 4 elements, so the output is
  // "4".
  fake.On({"iw"}, [](const std::vector<std::string>& argv) {
    return testsupport::ExitWith(0, std::to_string(argv.size()));
  });
  fake.FailStart({"reboot"}, helpers::Error::New("starting reboot: Permission denied"));

  EXPECT_EQ(fake.Run({{"wpa_cli", "reconfigure"}, {}}).output, "OK\n");
  const auto status = fake.Run({{"wpa_cli", "-i", "wlan0", "status"}, {}});
  EXPECT_EQ(status.err.Message(), "exit status 1");
  EXPECT_EQ(fake.Run({{"iw", "dev", "wlan0", "link"}, {}}).output, "4");
  // A command with no registered answer succeeds with no error, and Start of an unregistered
  // program does the same.
  EXPECT_FALSE(fake.Run({{"true"}, {}}).err);
  EXPECT_EQ(fake.Start({{"reboot"}, {}}).Message(), "starting reboot: Permission denied");
  EXPECT_FALSE(fake.Start({{"poweroff"}, {}}));

  // Calls from Run and Start are recorded together, in order. The started flag tells them apart:
  // the first entry came from Run, the last from Start.
  EXPECT_EQ(fake.CallLines(),
            (std::vector<std::string>{"wpa_cli reconfigure", "wpa_cli -i wlan0 status",
                                      "iw dev wlan0 link", "true", "reboot", "poweroff"}));
  EXPECT_TRUE(fake.Calls().back().started);
  EXPECT_FALSE(fake.Calls().front().started);
  // Each record keeps the whole Command, including its working folder and timeout, not only argv.
  fake.Run({.argv = {"cpio"}, .timeout = 3s, .workingDir = "/w"});
  EXPECT_EQ(fake.Calls().back().command.workingDir, "/w");
  EXPECT_EQ(fake.Calls().back().command.timeout, std::optional<std::chrono::milliseconds>(3s));
  fake.ClearCalls();
  EXPECT_TRUE(fake.Calls().empty());
}

// Answers are held to the command as a real run holds the program: standard error joins the
// output unless asked apart, and nothing beyond the limit is kept.
TEST(FakeCommandRunner, AnswersAreHeldToTheCommand) {
  testsupport::FakeCommandRunner fake;
  CommandResult answer = testsupport::ExitWith(0, "out\n");
  answer.errorOutput = "err\n";
  fake.On({"tool"}, answer);
  // Without separateErrorOutput, the fake appends the answer's errorOutput to its output, as a
  // real run would merge the streams.
  EXPECT_EQ(fake.Run({{"tool"}, {}}).output, "out\nerr\n");
  Command apart{.argv = {"tool"}, .timeout = std::nullopt};
  apart.separateErrorOutput = true;
  const auto separate = fake.Run(apart);
  EXPECT_EQ(separate.output, "out\n");
  EXPECT_EQ(separate.errorOutput, "err\n");

  Command small{.argv = {"tool"}, .timeout = std::nullopt};
  small.maxOutput = 5;
  const auto cut = fake.Run(small);
  // A limit of 5 keeps the first 5 bytes of "out\nerr\n", which is "out\ne", and marks the result
  // ErrOutputTooLarge.
  EXPECT_EQ(cut.output, "out\ne");
  EXPECT_TRUE(helpers::Is(cut.err, ErrOutputTooLarge));
  EXPECT_EQ(cut.err.Message(), "tool: stopped: output larger than 5 bytes");
}

TEST(UiExecutor, WorkRunsOnTheUiThread) {
  UiExecutor ui;
  ui.BindToCurrentThread();
  std::vector<std::thread::id> ran;
  // The executor is bound to this thread, so Post runs the work inline and ran already holds one
  // entry.
  ui.Post([&] { ran.push_back(std::this_thread::get_id()); });  // on the UI thread: at once
  EXPECT_EQ(ran.size(), 1u);

  std::atomic<bool> synced{false};
  // The other thread posts one task and then waits in RunSync. The main thread keeps running
  // RunUntil in 10ms slices until that RunSync reports success.
  std::jthread other([&] {
    ui.Post([&] { ran.push_back(std::this_thread::get_id()); });
    synced = ui.RunSync([&] { ran.push_back(std::this_thread::get_id()); }, 5s);
  });
  while (!synced) {
    ui.RunUntil(std::chrono::steady_clock::now() + 10ms, {});
  }
  other.join();
  // All three tasks ran on the test thread: one inline, and two taken from the queue.
  ASSERT_EQ(ran.size(), 3u);
  for (const auto& id : ran) {
    EXPECT_EQ(id, std::this_thread::get_id());
  }
}

TEST(UiExecutor, UnrunWorkIsDroppedOnTimeOutOrStop) {
  UiExecutor ui;
  ui.BindToCurrentThread();
  bool ran = false;
  // Nobody runs the queue, so RunSync gives up after 20ms while its task is still unstarted, and
  // marks the task dropped.
  std::jthread other([&] { EXPECT_FALSE(ui.RunSync([&] { ran = true; }, 20ms)); });
  other.join();
  // Drain pops the dropped task without running it, so the count is 0 and ran stays false.
  EXPECT_EQ(ui.Drain(), 0u);  // the dropped task does not run later
  EXPECT_FALSE(ran);

  std::stop_source stop;
  stop.request_stop();
  // A stop already requested wins at once. With no stop and an empty queue, the 1ms deadline gives
  // Deadline.
  EXPECT_EQ(ui.RunUntil(std::chrono::steady_clock::now() + 1s, stop.get_token()),
            UiExecutor::Wake::Stopped);
  EXPECT_EQ(ui.RunUntil(std::chrono::steady_clock::now() + 1ms, {}), UiExecutor::Wake::Deadline);
}

}  // namespace
}  // namespace platform
