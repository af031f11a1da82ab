// The Wi-Fi status the indicators show, and the internet check that keeps it.
//
// InternetCheck holds the status under its own mutex; Step is one pass of the check thread:
// given whether the station is associated and authorized, it either marks the status
// "disconnected" or pings the internet host and sets "connected" or
// "connected-no-internet". The hot-spot mode ("ap-mode") is left alone while the link is
// up. Step blocks for the length of one echo run (up to 60 s) and holds no lock meanwhile;
// Status and SetStatus may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/wifi/pinger.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

enum class Status {
  Disconnected,
  Connected,            // associated, authorized, and the internet host answered
  ConnectedNoInternet,  // associated and authorized, no answer
  APMode,               // the hot-spot runs
};

// "disconnected", "connected", "connected-no-internet", "ap-mode".
std::string_view String(Status s);

// The echo run for the current status: while connected 25 echoes 2 s apart within 60 s,
// otherwise 5 echoes 0.5 s apart within 8 s, to host.
PingSettings PingSettingsFor(Status current, std::string_view host = kInternetHost);

class InternetCheck {
 public:
  // The echoes go to host.
  InternetCheck(Pinger& pinger, dbg::Logger& logger, const platform::Clock& clock,
                std::string host = kInternetHost);

  Status CurrentStatus() const;
  void SetStatus(Status s);

  // One pass of the check. Not linked (or not authorized): "disconnected". Linked: in
  // "ap-mode" nothing; otherwise one echo run, then "connected" when any reply came back
  // and "connected-no-internet" when none did (also after a failed run). A clean run logs
  // the packet loss when there was any, or when the last such line is 15 min old; a failed
  // run logs its error at most once a minute. Only one Step may run at a time.
  void Step(bool connectedAndAuthorized, std::stop_token stop = {});

 private:
  void checkInternet(const PingSettings& settings, std::stop_token stop);

  Pinger* pinger_;
  dbg::Logger* logger_;
  const platform::Clock* clock_;
  std::string host_;

  mutable std::mutex statusMutex_;
  Status status_ = Status::Disconnected;

  // Used by the check thread alone.
  std::optional<platform::SteadyTime> lastPktLossDiag_;
  std::optional<platform::SteadyTime> lastPingErrDiag_;
};

}  // namespace wifi
