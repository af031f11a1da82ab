/*
 * Implements the connection verifier's state machine and the attempt's verdict. PollStation feeds
 * each station record to Update, which decodes the printed SSID and moves the state on by at most
 * one step. Attempt::Started resets the verifier and records when the reload was asked for.
 * Attempt::Result combines the save error, that time and the verifier's result. Each class takes
 * only its own mutex, and Attempt releases its lock before calling the verifier.
 */
#include "internal/wifi/verifier.hpp"

#include <array>
#include <utility>

#include "internal/wifi/scan.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/text.hpp"

namespace wifi {

std::string_view String(State s) {
  // Indexed by the enum's value; TableText returns "" for any value outside the table, such as 5.
  static constexpr std::array<std::string_view, 5> kTexts{
      "waitingForDisconnect", "connectingToAP", "authorizing", "connected", "disconnected"};
  return helpers::TableText(kTexts, s, "");
}

void ConnectionVerifier::Reset(std::string ssid) {
  std::lock_guard lock(m_);
  desiredSSID_ = std::move(ssid);
  state_ = State::WaitingForDisconnect;
}

void ConnectionVerifier::Update(const StationInfo& station) {
  // Decoded before the lock so the lock covers only the state. desiredSSID_ is compared as given,
  // with no decoding.
  const std::string ssid = UnEscapeData(station.SSID);
  std::lock_guard lock(m_);
  switch (state_) {
    case State::WaitingForDisconnect:
      if (ssid.empty()) {
        state_ = State::ConnectingToAP;
      }
      break;
    case State::ConnectingToAP:
      if (ssid == desiredSSID_) {
        state_ = State::Authorizing;
      }
      break;
    case State::Authorizing:
      // An empty SSID also counts as another SSID here, so a lost link ends the attempt.
      if (ssid != desiredSSID_) {
        state_ = State::Disconnected;
      }
      // A link that is up and authorized counts, whatever SSID the poll caught.
      if (station.isConnected && station.isAuthorized) {
        // Overrides the Disconnected set just above, so a poll of "Other" while up and authorized
        // ends Connected.
        state_ = State::Connected;
      }
      break;
    case State::Connected:
    case State::Disconnected:
      break;
  }
}

ConnectionResult ConnectionVerifier::Result() const {
  std::lock_guard lock(m_);
  switch (state_) {
    case State::Connected:
      return ConnectionResult::Successful;
    case State::Disconnected:
      return ConnectionResult::Unsuccessful;
    default:
      return ConnectionResult::Pending;
  }
}

State ConnectionVerifier::CurrentState() const {
  std::lock_guard lock(m_);
  return state_;
}

std::string ConnectionVerifier::SSID() const {
  std::lock_guard lock(m_);
  return desiredSSID_;
}

std::string ConnectionVerifier::Text() const {
  std::lock_guard lock(m_);
  return "desiredSSID: " + helpers::Quote(desiredSSID_) + " state:" + std::string(String(state_));
}

void Attempt::Started(ConnectionVerifier& verifier, std::string ssid, bool reconfigure) {
  {
    std::lock_guard lock(m_);
    credentialsSet_ = true;
    // Clearing the save error means an earlier failed save no longer decides the verdict.
    saveErr_ = {};
    if (reconfigure) {
      // Without reconfigure, any earlier reload time is kept.
      reconfigureTime_ = clock_->Steady();
    }
  }
  // Called after m_ is released, so Attempt's lock is never held while the verifier's lock is
  // taken.
  verifier.Reset(std::move(ssid));
}

void Attempt::SaveFailed(helpers::Error err) {
  std::lock_guard lock(m_);
  saveErr_ = std::move(err);
}

Verdict Attempt::Result(const ConnectionVerifier& verifier) const {
  bool set = false;
  std::optional<platform::SteadyTime> since;
  helpers::Error saveErr;
  {
    // The fields are copied under the lock, and verifier.Result takes its own lock afterwards,
    // outside this one.
    std::lock_guard lock(m_);
    set = credentialsSet_;
    since = reconfigureTime_;
    saveErr = saveErr_;
  }
  if (saveErr) {
    return {ConnectionResult::Unsuccessful, saveErr};
  }
  if (!set) {
    return {};
  }
  // The comparison is strict: 24 s after the reload gives the verifier's result, while exactly 25
  // s gives the timeout failure.
  if (since && clock_->Steady() - *since < kConnectTimeout) {
    return {verifier.Result(), {}};
  }
  return {ConnectionResult::Unsuccessful,
          helpers::Errorf("failed to connect to newly configured network within {}",
                          helpers::FormatDuration(kConnectTimeout))};
}

}  // namespace wifi
