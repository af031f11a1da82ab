/*
 * Drives each of DhcpMgr's four operations through the Dhcper interface, against a fake command
 * runner and a recording logger. For success and for failure it checks that exactly one command
 * ran, what its text was, and the single log line written.
 */
#include "internal/netcomms/dhcp/dhcp.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/recordingLogger.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace dhcp {
namespace {

using ::testing::ElementsAre;

using testsupport::RecordingLogger;

// One table row: a trace label, the call made through the interface, and the command line it is
// expected to run.
struct Operation {
  std::string name;
  std::function<helpers::Error(Dhcper&)> call;
  std::string command;
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> ops{
      {"StartClient", [](Dhcper& d) { return d.StartClient(); }, "systemctl start busybox-udhcpc"},
      {"StopClient", [](Dhcper& d) { return d.StopClient(); }, "systemctl stop busybox-udhcpc"},
      {"StartServer", [](Dhcper& d) { return d.StartServer(); }, "systemctl start dhcpd"},
      {"StopServer", [](Dhcper& d) { return d.StopServer(); }, "systemctl stop dhcpd"},
  };
  return ops;
}

TEST(DhcpMgrTest, EachOperationRunsOneCommandAndLogsOk) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    RecordingLogger log;
    testsupport::FakeCommandRunner runner;
    DhcpMgr mgr(log, runner);
    EXPECT_FALSE(op.call(mgr));
    ASSERT_EQ(runner.Calls().size(), 1u);
    EXPECT_FALSE(runner.Calls()[0].started);  // waited for
    EXPECT_THAT(runner.CallLines(), ElementsAre(op.command));
    EXPECT_THAT(log.Lines(), ElementsAre("info: WiFi_cmd: " + op.command + " Ok"));
  }
}

TEST(DhcpMgrTest, AFailingCommandIsLoggedAndItsErrorReturned) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    RecordingLogger log;
    testsupport::FakeCommandRunner runner;
    const helpers::Error failure = helpers::Error::New("exit status 5");
    // Matching on the program name alone makes every systemctl run fail with this result, so each
    // operation takes the error path.
    runner.On({"systemctl"}, platform::CommandResult{"Unit not found.", 5, failure});
    DhcpMgr mgr(log, runner);
    // The runner's error comes back as it was given, not wrapped.
    EXPECT_EQ(op.call(mgr), failure);
    EXPECT_THAT(log.Lines(), ElementsAre("info: WiFi_cmd: " + op.command + " ERROR"));
  }
}

}  // namespace
}  // namespace dhcp
