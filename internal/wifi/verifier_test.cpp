/*
 * Tests the verifier's transitions by replaying poll sequences on a fresh verifier, and tests
 * Attempt's verdict against a fake clock that moves only when Advance is called.
 */
#include "internal/wifi/verifier.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace wifi {
namespace {

using namespace std::chrono_literals;

// Builds a StationInfo with the signal left at 0 and connected and authorized false by default, so
// in most cases the SSID alone drives the state.
StationInfo poll(std::string ssid, bool connected = false, bool authorized = false) {
  StationInfo s;
  s.SSID = std::move(ssid);
  s.isConnected = connected;
  s.isAuthorized = authorized;
  return s;
}

TEST(ConnectionVerifier, FollowsAnAttemptThroughItsStates) {
  struct Case {
    const char* name;
    std::vector<StationInfo> polls;
    State want;
  };
  // Every case starts from WaitingForDisconnect after a Reset. Because each Update moves at most
  // one step, the number of polls limits how far a case can get.
  const Case cases[] = {
      {"old link still up", {poll("Old", true, true)}, State::WaitingForDisconnect},
      {"old link dropped", {poll("Old", true, true), poll("")}, State::ConnectingToAP},
      {"another network while connecting", {poll(""), poll("Other")}, State::ConnectingToAP},
      {"wanted network found", {poll(""), poll("New", true, false)}, State::Authorizing},
      {"authorized", {poll(""), poll("New", true), poll("New", true, true)}, State::Connected},
      {"fell back to another network", {poll(""), poll("New"), poll("Old")}, State::Disconnected},
      {"link lost while authorizing", {poll(""), poll("New"), poll("")}, State::Disconnected},
      // A link that is up and authorized wins even when the poll caught another SSID.
      {"authorized under another name",
       {poll(""), poll("New"), poll("Other", true, true)},
       State::Connected},
      // The verdict stays until the next attempt.
      {"connected stays",
       {poll(""), poll("New"), poll("New", true, true), poll("")},
       State::Connected},
      {"disconnected stays",
       {poll(""), poll("New"), poll(""), poll("New", true, true)},
       State::Disconnected},
      // The station prints escaped names; the wanted one is compared decoded.
      {"escaped name", {poll(""), poll(R"(My\x20Net)", true, true)}, State::Authorizing},
  };
  // A fresh verifier per case keeps the cases independent.
  for (const Case& c : cases) {
    ConnectionVerifier v;
    // Only the escaped-name case wants "My Net"; every other case wants "New".
    v.Reset(std::string(c.name) == "escaped name" ? "My Net" : "New");
    for (const StationInfo& p : c.polls) {
      v.Update(p);
    }
    // The verifier's text is appended so a failure shows the wanted SSID and the state reached.
    EXPECT_EQ(v.CurrentState(), c.want) << c.name << ": " << v.Text();
  }
}

TEST(ConnectionVerifier, ResultTextAndReset) {
  ConnectionVerifier v;
  v.Reset("New");
  // Pending in WaitingForDisconnect, and still pending in Authorizing after the next two polls.
  EXPECT_EQ(v.Result(), ConnectionResult::Pending);
  v.Update(poll(""));
  v.Update(poll("New"));
  EXPECT_EQ(v.Result(), ConnectionResult::Pending);
  v.Update(poll("Old"));
  // "Old" while authorizing leads to Disconnected, which maps to Unsuccessful.
  EXPECT_EQ(v.Result(), ConnectionResult::Unsuccessful);
  EXPECT_EQ(v.Text(), "desiredSSID: \"New\" state:disconnected");

  // Reset starts the same verifier over from WaitingForDisconnect with the new name.
  v.Reset("Bad\nName");
  EXPECT_EQ(v.CurrentState(), State::WaitingForDisconnect);
  EXPECT_EQ(v.SSID(), "Bad\nName");  // kept as given, quoted only in the text
  // Quote writes the newline as an escape inside the quotes.
  EXPECT_EQ(v.Text(), "desiredSSID: \"Bad\\nName\" state:waitingForDisconnect");
  v.Update(poll(""));
  // Two authorized polls are needed: the first moves ConnectingToAP to Authorizing, and the second
  // moves it to Connected.
  v.Update(poll("Bad\nName", true, true));
  v.Update(poll("Bad\nName", true, true));
  EXPECT_EQ(v.Result(), ConnectionResult::Successful);

  EXPECT_EQ(String(State::ConnectingToAP), "connectingToAP");
  // 5 is one past the last enumerator, so String returns empty text.
  EXPECT_EQ(String(static_cast<State>(5)), "");
}

class AttemptTest : public ::testing::Test {
 protected:
  // Drives the verifier to a successful connection.
  void connect() {
    // Three polls reach Connected: the old link drops, the wanted name appears, and then it is up
    // and authorized.
    verifier_.Update(poll(""));
    verifier_.Update(poll("New", true, true));
    verifier_.Update(poll("New", true, true));
  }

  testsupport::FakeClock clock_;
  ConnectionVerifier verifier_;
  // Declared after clock_, so the clock exists when Attempt stores its address.
  Attempt attempt_{clock_};
};

TEST_F(AttemptTest, PendingUntilCredentialsAreStored) {
  // Even an hour later the verdict is pending without any Started, because the timeout applies
  // only once credentials are set.
  clock_.Advance(1h);
  const Verdict v = attempt_.Result(verifier_);
  EXPECT_EQ(v.Result, ConnectionResult::Pending);
  EXPECT_FALSE(v.Err);
}

TEST_F(AttemptTest, GivesTheVerifiersResultFor25Seconds) {
  verifier_.Reset("Old");
  attempt_.Started(verifier_, "New", true);
  // Started hands the new SSID to the verifier through Reset.
  EXPECT_EQ(verifier_.SSID(), "New");

  clock_.Advance(10s);
  EXPECT_EQ(attempt_.Result(verifier_).Result, ConnectionResult::Pending);
  connect();
  // 10 s plus 14 s makes 24 s, still inside the 25 s window, so the verifier's Successful is
  // returned.
  clock_.Advance(14s);
  Verdict v = attempt_.Result(verifier_);
  EXPECT_EQ(v.Result, ConnectionResult::Successful);
  EXPECT_FALSE(v.Err);

  // Past 25 s the attempt has failed, whatever the verifier says meanwhile.
  clock_.Advance(1s);
  // One more second makes 25 s; that is not less than the timeout, so the attempt fails despite
  // the connected verifier.
  v = attempt_.Result(verifier_);
  EXPECT_EQ(v.Result, ConnectionResult::Unsuccessful);
  EXPECT_EQ(v.Err.Message(), "failed to connect to newly configured network within 25s");

  // New credentials start a new 25 s.
  attempt_.Started(verifier_, "New", true);
  // Started resets both the verifier and the reload time, so the verdict is pending again.
  v = attempt_.Result(verifier_);
  EXPECT_EQ(v.Result, ConnectionResult::Pending);
  EXPECT_FALSE(v.Err);
}

// A save that failed has nothing to wait for: its error is the verdict, whatever the
// verifier and the clock say, until new credentials are stored.
TEST_F(AttemptTest, AFailedSaveIsTheVerdictUntilTheNextStart) {
  const helpers::Error saveErr = helpers::Error::New("writing the station file: disk full");
  // The first pass fails a save with no attempt started. The second fails one after a connected
  // attempt still inside its window, and the save error still wins.
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "after an attempt that connected" : "first in this run");
    if (earlier) {
      attempt_.Started(verifier_, "New", true);
      connect();
    }
    attempt_.SaveFailed(saveErr);
    const Verdict v = attempt_.Result(verifier_);
    EXPECT_EQ(v.Result, ConnectionResult::Unsuccessful);
    EXPECT_EQ(v.Err, saveErr);
  }
  // Storing credentials again clears the saved error.
  attempt_.Started(verifier_, "New", true);
  const Verdict v = attempt_.Result(verifier_);
  EXPECT_EQ(v.Result, ConnectionResult::Pending);
  EXPECT_FALSE(v.Err);
}

TEST_F(AttemptTest, CredentialsStoredWithoutReconfigurationAreNotWaitedFor) {
  // No reload time is ever recorded, so Result skips the window and fails at once, even though the
  // verifier reaches Connected.
  attempt_.Started(verifier_, "New", false);
  connect();
  const Verdict v = attempt_.Result(verifier_);
  EXPECT_EQ(v.Result, ConnectionResult::Unsuccessful);
  EXPECT_TRUE(v.Err);
}

}  // namespace
}  // namespace wifi
