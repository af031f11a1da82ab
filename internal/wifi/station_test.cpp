/*
 * Tests the station parsers and command wrappers. ParseLink, ParseAuthorized and ParseSignal get
 * raw tool output directly. PollLink, PollAuthorized, PollSignal and SetServicesEnabled run
 * through ExecCommander over a fake command runner, and the tests check their results, their exact
 * error texts and the exact command lines they ran, in order.
 */
#include "internal/wifi/station.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "internal/platform/commandRunner.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/commander.hpp"
#include "internal/wifi/services.hpp"

namespace wifi {
namespace {

using ::testing::ElementsAre;

// Sample output of "iw dev wlan0 link", used by the parser tests and registered for that command
// in the poll test. The SSID holds an escape sequence that ParseLink must return exactly as
// printed; decoding it is left to the verifier.
const char kLinked[] =
    "Connected to 0c:80:63:1a:2b:3c (on wlan0)\n"
    "\tSSID: Home\\x20Net\n"
    "\tfreq: 2437\n"
    "\tsignal: -52 dBm\n"
    "\ttx bitrate: 72.2 MBit/s\n";

TEST(ParseLink, ReadsTheSSIDAndTheLink) {
  struct Case {
    const char* out;
    LinkState want;
  };
  // From these cases: a "connected to" line counts case-insensitively but only with a full
  // six-group MAC, so the short MAC reads as not connected. The SSID line is read whether or not
  // the link is up, and its bytes are kept as given. The third field is always false here because
  // ParseLink never reads authorization.
  const Case cases[] = {
      {kLinked, {"Home\\x20Net", true, false}},
      {"Not connected.\n", {"", false, false}},
      {"Disconnected to 0c:80:63:1a:2b:3c\n\tSSID: Gone\n", {"Gone", false, false}},
      {"CONNECTED to 0C:80:63:1A:2B:3C\n", {"", true, false}},
      {"Connected to 0c:80:63\n\tSSID: \xff\x01\n", {"\xff\x01", false, false}},  // short MAC
  };
  for (const Case& c : cases) {
    // The raw output is streamed so a failure shows which case broke.
    EXPECT_EQ(ParseLink(c.out), c.want) << c.out;
  }
}

TEST(ParseAuthorized, ReadsTheFirstAuthorizedValue) {
  // True only when the first "authorized:" value after the station's header line is "yes".
  EXPECT_TRUE(ParseAuthorized("Station 0c:80:63:1a:2b:3c (on wlan0)\n\tauthorized:\tyes\n"));
  EXPECT_FALSE(ParseAuthorized("Station 0c:80:63:1a:2b:3c (on wlan0)\n\tauthorized:\tno\n"));
  // A similar key such as "authenticated" is not taken for "authorized".
  EXPECT_FALSE(ParseAuthorized("Station x\n\tauthenticated:\tyes\n"));
  EXPECT_FALSE(ParseAuthorized("authorized: yes\n"));  // the first line is the station's
  // Only the first value counts, so a later "yes" does not override an earlier "no".
  EXPECT_FALSE(ParseAuthorized("Station x\n\tauthorized:\tno\n\tauthorized:\tyes\n"));
}

TEST(ParseSignal, ReadsTheFirstSignalLine) {
  auto level = ParseSignal(kLinked);
  // On failure the parser's error message is printed instead of a bare assertion.
  ASSERT_TRUE(level.has_value()) << level.error().Message();
  EXPECT_EQ(*level, -52.0);

  struct Case {
    const char* out;
    const char* err;
  };
  // There are four different failures. A missing signal line gives a plain message. A value that
  // does not parse gives a ParseFloat-style message. "nan" is refused as not a level. A line whose
  // key is not exactly "signal" does not match the format. The last three quote the offending line
  // without its tab or newline.
  const Case cases[] = {
      {"Not connected.\n", "signal strength not found in command output"},
      {"\tsignal: weak\n",
       "signal strength: strconv.ParseFloat: parsing \"weak\": invalid syntax, test: "
       "\"signal: weak\""},
      {"\tsignal: nan dBm\n", "signal strength: not a level: \"nan\", test: \"signal: nan dBm\""},
      {"\ttx signal: -3\n",
       "signal strength: input does not match format, test: \"tx signal: -3\""},
  };
  for (const Case& c : cases) {
    auto r = ParseSignal(c.out);
    ASSERT_FALSE(r.has_value()) << c.out;
    EXPECT_EQ(r.error().Message(), c.err);
  }
}

// Commands not registered with On succeed with empty output, and CallLines records each run as its
// words joined by spaces.
class CommandsTest : public ::testing::Test {
 protected:
  testsupport::FakeCommandRunner runner_;
  ExecCommander commander_{runner_};
};

TEST_F(CommandsTest, PollsLinkAndAuthorization) {
  runner_.On({"iw", "dev", "wlan0", "link"}, platform::CommandResult{kLinked, 0, {}});
  runner_.On({"iw", "wlan0", "station", "dump"},
             platform::CommandResult{"Station 0c:80:63:1a:2b:3c\n\tauthorized:\tyes\n", 0, {}});
  auto link = PollLink(commander_);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(*link, (LinkState{"Home\\x20Net", true, false}));
  auto authorized = PollAuthorized(commander_);
  ASSERT_TRUE(authorized.has_value());
  EXPECT_TRUE(*authorized);
  auto level = PollSignal(commander_);
  ASSERT_TRUE(level.has_value());
  EXPECT_EQ(*level, -52.0);
  // PollSignal runs the link command again; it has no command of its own.
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("iw dev wlan0 link", "iw wlan0 station dump", "iw dev wlan0 link"));

  // A later On for the same command replaces its earlier result.
  runner_.On({"iw", "wlan0", "station", "dump"}, testsupport::ExitWith(237));
  authorized = PollAuthorized(commander_);
  ASSERT_FALSE(authorized.has_value());
  // PollAuthorized prefixes the runner's error with "error getting ssid ".
  EXPECT_EQ(authorized.error().Message(), "error getting ssid exit status 237");

  runner_.On({"iw", "dev", "wlan0", "link"}, testsupport::ExitWith(1));
  link = PollLink(commander_);
  ASSERT_FALSE(link.has_value());
  // PollLink returns the runner's error bare, while PollSignal wraps the same failure with "signal
  // strength: ".
  EXPECT_EQ(link.error().Message(), "exit status 1");
  level = PollSignal(commander_);
  ASSERT_FALSE(level.has_value());
  EXPECT_EQ(level.error().Message(), "signal strength: exit status 1");
}

TEST_F(CommandsTest, SwitchesTheServicesInOrderAndStopsAtTheFirstFailure) {
  EXPECT_FALSE(SetServicesEnabled(commander_, true));
  // Both services are enabled before either is started, with busybox-udhcpc first in each pair.
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("systemctl enable busybox-udhcpc", "systemctl enable wpa_supplicant",
                          "systemctl start busybox-udhcpc", "systemctl start wpa_supplicant"));

  // Clearing the recorded calls makes the next expectation see only this call's commands.
  runner_.ClearCalls();
  runner_.On({"systemctl", "disable", "wpa_supplicant"}, testsupport::ExitWith(1));
  const helpers::Error err = SetServicesEnabled(commander_, false);
  // The reported text is "failed to stop wpa_supplicant" even though the failing command was the
  // disable, and no stop commands run after it.
  EXPECT_EQ(err.Message(), "failed to stop wpa_supplicant: exit status 1");
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("systemctl disable busybox-udhcpc", "systemctl disable wpa_supplicant"));
}

}  // namespace
}  // namespace wifi
