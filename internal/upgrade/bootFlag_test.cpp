// The boot loader's upgrade flag over a fake command runner: the outputs that count as the
// flag set, the tool failures, and the clearing that stops at its first failure.
#include "internal/upgrade/bootFlag.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/testsupport/testsupport.hpp"
#include "internal/upgrade/osCommander.hpp"
#include "vorrel/helpers/text.hpp"

namespace upgrade {
namespace {

using Lines = std::vector<std::string>;

// Each case uses a fresh runner that answers fw_printenv with exit 0 and the case's output, so
// only the parsing decides the result. Near misses such as the value 10, an empty value or a
// prefixed name must read as not set. The single recorded call checks the exact argument.
TEST(CheckUpgradeAvailable, OnlyTheExactFlagLineCountsAsSet) {
  struct Case {
    std::string output;
    bool set;
  };
  const std::vector<Case> cases = {
      {"upgrade_available=1\n", true},
      {"upgrade_available=1", true},
      {"upgrade_available=1\r\n", true},
      {"Warning: Bad CRC, using default environment\nupgrade_available=1\n", true},
      {"upgrade_available=0\n", false},
      {"upgrade_available=10\n", false},
      {"upgrade_available=\n", false},
      {"xupgrade_available=1\n", false},
      {"bootcount=1\n", false},
      {"## Error: \"upgrade_available\" not defined\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    platform::FakeCommandRunner runner;
    runner.On({"fw_printenv"}, platform::ExitWith(0, c.output));
    RunnerCommander commander(runner);
    const auto flag = CheckUpgradeAvailable(commander);
    ASSERT_TRUE(flag.has_value()) << helpers::Quote(c.output) << ": " << flag.error().Message();
    EXPECT_EQ(*flag, c.set) << helpers::Quote(c.output);
    EXPECT_EQ(runner.CallLines(), Lines{"fw_printenv upgrade_available"});
  }
}

// A non-zero exit is an error even when the output is the tool's own "not defined" message.
// helpers::Is checks that the runner's error is still the cause behind the wrapped message.
TEST(CheckUpgradeAvailable, AFailedToolIsAnErrorAndNoFlag) {
  platform::FakeCommandRunner runner;
  const platform::CommandResult failed =
      platform::ExitWith(1, "## Error: \"upgrade_available\" not defined\n");
  runner.On({"fw_printenv"}, failed);
  RunnerCommander commander(runner);

  const auto flag = CheckUpgradeAvailable(commander);
  ASSERT_FALSE(flag.has_value());
  EXPECT_EQ(flag.error().Message(), "check if the upgrade is available: exit status 1");
  EXPECT_TRUE(helpers::Is(flag.error(), failed.err));
}

// No rule is registered here, so the expected success depends on the fake runner's calls
// succeeding by default. The test also checks that the flag is removed before the counter is
// zeroed.
TEST(ResetUpgradeAvailable, RemovesTheFlagThenZeroesTheCounter) {
  platform::FakeCommandRunner runner;
  RunnerCommander commander(runner);
  EXPECT_FALSE(ResetUpgradeAvailable(commander));
  EXPECT_EQ(runner.CallLines(), (Lines{"fw_setenv upgrade_available", "fw_setenv bootcount 0"}));
}

// The failing prefix chooses which of the two calls fails. When the first call fails, the counter
// call must be missing from the recorded calls. The message names the failed step while still
// wrapping the runner's error.
TEST(ResetUpgradeAvailable, StopsAtTheFirstFailure) {
  struct Case {
    std::vector<std::string> failing;  // the prefix of the call that fails
    Lines calls;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"fw_setenv", "upgrade_available"},
       {"fw_setenv upgrade_available"},
       "error setting upgrade available: exit status 1"},
      {{"fw_setenv", "bootcount"},
       {"fw_setenv upgrade_available", "fw_setenv bootcount 0"},
       "error setting bootcount available: exit status 1"},
  };
  for (const Case& c : cases) {
    platform::FakeCommandRunner runner;
    // The tool's output text does not reach the message; only the exit status does, as the
    // expected "exit status 1" shows.
    const platform::CommandResult failed = platform::ExitWith(1, "Cannot read environment");
    runner.On(c.failing, failed);
    RunnerCommander commander(runner);
    const helpers::Error err = ResetUpgradeAvailable(commander);
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_TRUE(helpers::Is(err, failed.err));
    EXPECT_EQ(runner.CallLines(), c.calls);
  }
}

}  // namespace
}  // namespace upgrade
