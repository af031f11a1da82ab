// The progress client against a socket served by the test: messages split over reads and
// sent back to back, reconnection, the one-slot hand-over, the silence rules on a fake
// clock, and a Stop that ends every wait of the reader.
#include "internal/upgrade/swupdate/upgradeProgress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/recordingLogger.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/upgrade/swupdate/testSupport.hpp"

namespace swupdate {
namespace {

using namespace std::chrono_literals;
using testing::Encode;
using testing::ProgressServer;
using testing::Send;
using testing::WaitUntil;
using State = tpupgrade::UpgradeState;

class UpgradeProgressTest : public ::testing::Test {
 protected:
  UpgradeProgressTest() : path_(dir_ / "swupdateprog") {}

  // A client with a short retry pause, so reconnections do not hold the test up.
  UpgradeProgress& Client(std::chrono::milliseconds retry = 5ms) {
    client_.emplace(log_, path_, Options{.Clock = &clock_, .RetryInterval = retry});
    return *client_;
  }

  // Waits for the reader to have decoded `n` messages in all.
  void WaitDecoded(std::uint64_t n) {
    ASSERT_TRUE(WaitUntil([&] { return client_->MessagesDecoded() >= n; }))
        << "decoded " << client_->MessagesDecoded() << " of " << n;
  }

  testsupport::TempDir dir_{"swupdate"};
  std::string path_;
  testsupport::RecordingLogger log_;
  testsupport::FakeClock clock_;
  std::optional<UpgradeProgress> client_;
};

std::string Msg(std::uint32_t status, std::uint32_t percent = 0, std::string info = {}) {
  return Encode({.status = status, .curStepPercent = percent, .information = std::move(info)});
}

// A message split over two reads becomes one report; bytes beyond a message wait in the
// buffer for the rest of the next one.
TEST_F(UpgradeProgressTest, MessagesSplitOverReadsAreJoined) {
  ProgressServer server(path_);
  ASSERT_TRUE(server.Listening());
  UpgradeProgress& client = Client();
  client.Start();
  EXPECT_TRUE(client.IsRunning());
  const auto conn = server.Accept();
  ASSERT_TRUE(conn.Valid());

  const std::string a = Msg(2, 10, "first");
  const std::string b = Msg(8, 20, "second");
  ASSERT_TRUE(Send(conn, a.substr(0, 1000)));
  ASSERT_TRUE(Send(conn, a.substr(1000) + b.substr(0, 1000)));
  WaitDecoded(1);
  auto record = client.Update();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, (tpupgrade::UpgradeProgress{"", State::InProgress, 10, "first"}));
  EXPECT_FALSE(client.Update().has_value());

  ASSERT_TRUE(Send(conn, b.substr(1000)));
  WaitDecoded(2);
  record = client.Update();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, (tpupgrade::UpgradeProgress{"", State::InProgress, 20, "second"}));
  EXPECT_EQ(client.MessagesDecoded(), 2U);
}

// Successful then Done sent together: the second waits until the first is taken, so both
// are seen in order; after Done the reader ends and closes its end.
TEST_F(UpgradeProgressTest, AChangeOfStatusIsNeverOverwritten) {
  ProgressServer server(path_);
  UpgradeProgress& client = Client();
  client.Start();
  const auto conn = server.Accept();
  ASSERT_TRUE(Send(conn, Msg(3, 100, "ok") + Msg(6)));
  WaitDecoded(2);  // both arrived before anything was taken

  auto first = client.Update();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->State, State::Successful);
  EXPECT_EQ(first->Information, "ok");
  EXPECT_TRUE(client.IsRunning());
  ASSERT_TRUE(WaitUntil([&] {
    auto r = client.Update();
    if (r) {
      EXPECT_EQ(r->State, State::Done);
    }
    return r.has_value();
  }));
  EXPECT_FALSE(client.IsRunning());
  EXPECT_TRUE(testing::ClientClosed(conn));
}

// Two messages of the same status before Update runs: one record, the later one.
TEST_F(UpgradeProgressTest, TheLaterOfTheSameStatusWins) {
  ProgressServer server(path_);
  UpgradeProgress& client = Client();
  client.Start();
  const auto conn = server.Accept();
  ASSERT_TRUE(Send(conn, Msg(8, 30) + Msg(8, 60)));
  WaitDecoded(2);
  const auto record = client.Update();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->Progress, 60);
  EXPECT_FALSE(client.Update().has_value());
}

// The installer closes the stream halfway through a message: the client reconnects, drops
// the half message, and reads the next whole one. The error and its end are logged once.
TEST_F(UpgradeProgressTest, ReconnectsAfterTheStreamEnds) {
  ProgressServer server(path_);
  UpgradeProgress& client = Client();
  client.Start();
  {
    const auto first = server.Accept();
    ASSERT_TRUE(first.Valid());
    ASSERT_TRUE(Send(first, Msg(2, 11).substr(0, 1000)));
  }  // closed
  const auto second = server.Accept();
  ASSERT_TRUE(second.Valid()) << "no reconnection";
  ASSERT_TRUE(Send(second, Msg(8, 44, "again")));
  WaitDecoded(1);
  const auto record = client.Update();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, (tpupgrade::UpgradeProgress{"", State::InProgress, 44, "again"}));

  EXPECT_EQ(log_.Matching("successfully connected to swupdate via " + path_).size(), 2U);
  EXPECT_EQ(log_.Matching("connection to swupdate error: EOF"),
            std::vector<std::string>{"warning: " + path_ + " connection to swupdate error: EOF"});
  EXPECT_EQ(log_.Matching("connection to swupdate resolved"),
            std::vector<std::string>{"warning: " + path_ + " connection to swupdate resolved"});
  EXPECT_EQ(log_.Matching("trace: Closing comms with  " + path_).size(), 1U);
}

// A socket path holding a NUL byte is refused, never taken up to the NUL (where an installer
// listens here).
TEST_F(UpgradeProgressTest, ASocketPathHoldingANulByteIsNotCut) {
  ProgressServer server(path_);
  path_ += std::string("\0x", 2);
  UpgradeProgress& client = Client(1ms);
  client.Start();
  ASSERT_TRUE(WaitUntil([&] { return !log_.Matching("connection to swupdate error:").empty(); }));
  const auto lines = log_.Matching("connection to swupdate error:");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines[0].find("connect: invalid argument"), std::string::npos) << lines[0];
  std::this_thread::sleep_for(20ms);  // many retries
  EXPECT_TRUE(log_.Matching("successfully connected").empty());
}

// No socket: one WARNING however often the client retries; when the installer appears the
// client connects. Nothing arriving for 60 s after Start: Failed, then Done.
TEST_F(UpgradeProgressTest, MissingSocketIsRetriedAndLoggedOnce) {
  UpgradeProgress& client = Client(1ms);
  client.Start();
  ASSERT_TRUE(WaitUntil([&] { return !log_.Matching("connection to swupdate error:").empty(); }));
  // Many retries later the installer starts listening.
  std::this_thread::sleep_for(30ms);
  ProgressServer server(path_);
  const auto conn = server.Accept();
  ASSERT_TRUE(conn.Valid());
  ASSERT_TRUE(WaitUntil([&] { return !log_.Matching("resolved").empty(); }));
  EXPECT_EQ(
      log_.Matching("connection to swupdate error:"),
      std::vector<std::string>{"warning: " + path_ + " connection to swupdate error: dial unix " +
                               path_ + ": connect: no such file or directory"});

  clock_.Advance(59s);
  EXPECT_FALSE(client.Update().has_value());
  clock_.Advance(1s);
  auto record = client.Update();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, (tpupgrade::UpgradeProgress{"", State::Failed, 0, ""}));
  EXPECT_TRUE(client.IsRunning());
  record = client.Update();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->State, State::Done);
  EXPECT_FALSE(client.IsRunning());
  EXPECT_FALSE(client.Update().has_value());
}

// After a message the limit is 30 s: Failed then Done while in progress, Done at once after
// Successful.
TEST_F(UpgradeProgressTest, SilenceAfterAMessage) {
  for (const auto& [status, want] : {std::pair{2U, std::vector{State::Failed, State::Done}},
                                     std::pair{3U, std::vector{State::Done}}}) {
    SCOPED_TRACE(status);
    ProgressServer server(path_);
    UpgradeProgress& client = Client();
    client.Start();
    const auto conn = server.Accept();
    ASSERT_TRUE(Send(conn, Msg(status)));
    WaitDecoded(1);
    clock_.Advance(50s);  // the message was decoded long ago; the limit runs from Update
    ASSERT_TRUE(client.Update().has_value());
    clock_.Advance(29s);
    EXPECT_FALSE(client.Update().has_value());
    clock_.Advance(1s);
    for (State s : want) {
      const auto record = client.Update();
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->State, s);
    }
    EXPECT_FALSE(client.IsRunning());
    EXPECT_FALSE(client.Update().has_value());
    client.Stop();
    server.Close();
  }
}

// A socket path too long for a socket address is a connection error like any other: logged
// once, never cut short, and the silence rule ends the wait.
TEST_F(UpgradeProgressTest, APathTooLongForASocketAddressIsAnError) {
  path_ = dir_ / std::string(120, 'p');
  UpgradeProgress& client = Client(1ms);
  client.Start();
  ASSERT_TRUE(WaitUntil([&] { return !log_.Matching("connection to swupdate error:").empty(); }));
  std::this_thread::sleep_for(20ms);  // many attempts
  EXPECT_EQ(
      log_.Matching("connection to swupdate error:"),
      std::vector<std::string>{"warning: " + path_ + " connection to swupdate error: dial unix " +
                               path_ + ": connect: file name too long"});
  clock_.Advance(60s);
  ASSERT_TRUE(client.Update().has_value());
  EXPECT_TRUE(client.IsRunning());
  client.Stop();
  EXPECT_FALSE(client.IsRunning());
}

// Stop ends the reader wherever it waits: handing over a report of a new status, reading,
// pausing between attempts. A report still waiting is dropped, and Start begins afresh.
TEST_F(UpgradeProgressTest, StopEndsEveryWait) {
  ProgressServer server(path_);
  UpgradeProgress& client = Client();
  client.Start();
  {
    const auto conn = server.Accept();
    ASSERT_TRUE(Send(conn, Msg(2) + Msg(4)));
    WaitDecoded(2);  // the second waits for the first to be taken
    client.Stop();
    EXPECT_FALSE(client.IsRunning());
    EXPECT_FALSE(client.Update().has_value());
    EXPECT_TRUE(testing::ClientClosed(conn));
  }

  client.Start();  // afresh: state Initialising, an empty store, a new connection
  EXPECT_TRUE(client.IsRunning());
  EXPECT_FALSE(client.Update().has_value());
  const auto conn = server.Accept();
  ASSERT_TRUE(conn.Valid());
  client.Stop();  // the reader waits in its read
  EXPECT_TRUE(testing::ClientClosed(conn));
  clock_.Advance(1h);
  EXPECT_FALSE(client.Update().has_value());

  server.Close();
  UpgradeProgress& slow = Client(1h);
  slow.Start();
  ASSERT_TRUE(WaitUntil([&] { return !log_.Matching("no such file").empty(); }));
  slow.Stop();  // the reader pauses for an hour between attempts
  EXPECT_FALSE(slow.IsRunning());
}

// An installer that listens but does not accept, its queue full: every attempt to connect is
// refused at once (and logged once), so Stop is not held up by an attempt waiting for a
// place in the queue.
TEST_F(UpgradeProgressTest, AFullQueueNeverHoldsUpStop) {
  ProgressServer server(path_, /*backlog=*/0);
  ASSERT_TRUE(server.Listening());
  const auto filler = testing::Connect(path_);  // the one place in the queue, never accepted
  ASSERT_TRUE(filler.Valid());
  UpgradeProgress& client = Client();
  client.Start();
  EXPECT_TRUE(WaitUntil([&] { return !log_.Matching("connection to swupdate error:").empty(); }));
  auto stopped = std::async(std::launch::async, [&] { client.Stop(); });
  const bool returned = stopped.wait_for(10s) == std::future_status::ready;
  server.Close();  // ends an attempt that waits, so that the test ends either way
  stopped.wait();
  EXPECT_TRUE(returned) << "Stop waited for the connection attempt";
  EXPECT_EQ(
      log_.Matching("connection to swupdate error:"),
      std::vector<std::string>{"warning: " + path_ + " connection to swupdate error: dial unix " +
                               path_ + ": connect: resource temporarily unavailable"});
}

}  // namespace
}  // namespace swupdate
