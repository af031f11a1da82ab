// The commander over a command runner: the argument vector with the program first, the
// time-out on every run, the output of a good run and the runner's error of a bad one.
#include "internal/upgrade/osCommander.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace upgrade {
namespace {

// Records the commands it is given and answers one fixed result.
class RecordingRunner final : public platform::CommandRunner {
 public:
  platform::CommandResult answer;
  std::vector<platform::Command> runs;

  // Every call is recorded in order and answered with the same result, so runs[i] is the i-th
  // command the commander issued.
  platform::CommandResult Run(const platform::Command& cmd) override {
    runs.push_back(cmd);
    return answer;
  }
  // Start answers an error, so the commander is expected to work through Run only.
  helpers::Error Start(const platform::Command&) override {
    return helpers::Error::New("not expected");
  }
};

TEST(RunnerCommander, RunsTheProgramFirstWithTheTimeout) {
  RecordingRunner runner;
  runner.answer = testsupport::ExitWith(0, "bootcount=3\n");
  RunnerCommander commander(runner, std::chrono::seconds(4));

  const auto out = commander.RunCombinedOutput("fw_printenv", {"bootcount"});
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ(*out, "bootcount=3\n");
  // An empty helpers::Error is false, so EXPECT_FALSE means the run succeeded.
  EXPECT_FALSE(commander.RunCommand("fw_setenv", {"bootcount", "0"}));

  ASSERT_EQ(runner.runs.size(), 2U);
  EXPECT_EQ(runner.runs[0].argv, (std::vector<std::string>{"fw_printenv", "bootcount"}));
  EXPECT_EQ(runner.runs[1].argv, (std::vector<std::string>{"fw_setenv", "bootcount", "0"}));
  for (const auto& run : runner.runs) {
    // The 4 s given to the constructor reaches every command, as 4000 ms.
    EXPECT_EQ(run.timeout, std::optional<std::chrono::milliseconds>(std::chrono::seconds(4)));
  }
  // A commander built without a time-out uses kCommandTimeout; its run is the last one recorded.
  EXPECT_EQ(RunnerCommander(runner).RunCommand("fw_setenv", {}), helpers::Error{});
  EXPECT_EQ(runner.runs.back().timeout, std::optional<std::chrono::milliseconds>(kCommandTimeout));
}

TEST(RunnerCommander, AFailedRunIsTheRunnersError) {
  RecordingRunner runner;
  runner.answer = testsupport::ExitWith(1, "## Error: \"bootcount\" not defined\n");
  RunnerCommander commander(runner);

  const auto out = commander.RunCombinedOutput("fw_printenv", {"bootcount"});
  ASSERT_FALSE(out.has_value());
  // The runner's error must be recognised in what both calls return, checked with helpers::Is.
  EXPECT_TRUE(helpers::Is(out.error(), runner.answer.err));
  EXPECT_TRUE(helpers::Is(commander.RunCommand("fw_setenv", {"bootcount"}), runner.answer.err));

  // A fresh result whose only content is an error, as when the program cannot be started;
  // RunCommand hands that error back too.
  runner.answer = platform::CommandResult{};
  runner.answer.err = helpers::Error::New("starting fw_setenv: No such file or directory");
  EXPECT_TRUE(helpers::Is(commander.RunCommand("fw_setenv", {"bootcount"}), runner.answer.err));
}

}  // namespace
}  // namespace upgrade
