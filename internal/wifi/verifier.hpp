// Following one connection attempt: after new credentials the station is expected to drop
// the old link, find the wanted network, and end associated and authorized with it.
//
// ConnectionVerifier is fed every station poll and keeps the attempt's state; Attempt
// judges it, giving up 25 s after the reconfiguration was asked for. Both are safe to use
// from several threads: each guards its state with its own mutex and calls out to nothing
// while holding it.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "internal/domain/wifi/wifi.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

// What the last station poll found.
struct StationInfo {
  double SignalStrength = 0;  // dBm
  std::string SSID;           // as the tool printed it, escapes not yet decoded
  bool isConnected = false;
  bool isAuthorized = false;
};

enum class State : int {
  WaitingForDisconnect = 0,
  ConnectingToAP = 1,
  Authorizing = 2,
  Connected = 3,
  Disconnected = 4,
};

// "waitingForDisconnect", "connectingToAP", "authorizing", "connected", "disconnected";
// empty for any other value.
std::string_view String(State s);

class ConnectionVerifier {
 public:
  // Starts following an attempt to join ssid.
  void Reset(std::string ssid);
  // Moves the state on with one station poll:
  //   waitingForDisconnect -> connectingToAP when the station reports no SSID;
  //   connectingToAP -> authorizing when it reports the wanted SSID;
  //   authorizing -> disconnected when it reports another SSID, but connected when it is
  //   both associated and authorized (whatever SSID it reports).
  // connected and disconnected stay until the next Reset.
  void Update(const StationInfo& station);
  // successful in state connected, unsuccessful in state disconnected, else pending.
  ConnectionResult Result() const;
  State CurrentState() const;
  std::string SSID() const;
  // "desiredSSID: " + the SSID + " state:" + the state's text. The SSID is quoted, as it is
  // outside input.
  std::string Text() const;

 private:
  mutable std::mutex m_;
  std::string desiredSSID_;
  State state_ = State::WaitingForDisconnect;
};

// How long a reconfiguration may take before it counts as failed.
inline constexpr std::chrono::seconds kConnectTimeout{25};

struct Verdict {
  ConnectionResult Result = ConnectionResult::Pending;
  helpers::Error Err;  // set only when the attempt ran out of time or its save failed
};

// The verdict on the last credentials stored in this run.
class Attempt {
 public:
  explicit Attempt(const platform::Clock& clock) : clock_(&clock) {}

  // New credentials were stored; with reconfigure, the station was asked to apply them now.
  // The verifier is reset with the SSID in either case. A failed save before is forgotten.
  void Started(ConnectionVerifier& verifier, std::string ssid, bool reconfigure);

  // Credentials to be applied now could not be saved (refused, not written, or the reload
  // not started): there is nothing to wait for, the attempt has failed with err.
  void SaveFailed(helpers::Error err);

  // After a failed save (and until credentials are stored again): unsuccessful with the
  // save's error. Otherwise pending without credentials stored in this run; within 25 s of
  // the last reconfiguration, the verifier's result; later (or when none was asked for),
  // unsuccessful with the error "failed to connect to newly configured network within 25s".
  Verdict Result(const ConnectionVerifier& verifier) const;

 private:
  const platform::Clock* clock_;
  mutable std::mutex m_;
  bool credentialsSet_ = false;
  std::optional<platform::SteadyTime> reconfigureTime_;
  helpers::Error saveErr_;
};

}  // namespace wifi
