/*
 * Sets the Wi-Fi status from ping runs. Step marks the link Disconnected when it is not connected
 * and authorised; otherwise it pings the host with settings chosen by the current status.
 * Connected or ConnectedNoInternet is then set by whether any reply came back, and APMode is never
 * overwritten by a ping result. Loss and error log lines are throttled through two steady-clock
 * timestamps kept in the object.
 */
#include "internal/wifi/internetCheck.hpp"

#include <array>
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "vorrel/helpers/text.hpp"

namespace wifi {

namespace {

using namespace std::chrono_literals;

// A clean run with no loss is logged once in this long.
constexpr auto kPacketLossLogInterval = 15min;
// A failing run is logged at most once in this long.
constexpr auto kPingErrorLogInterval = 60s;

}  // namespace

std::string_view String(Status s) {
  static constexpr std::array<std::string_view, 4> kTexts{"disconnected", "connected",
                                                          "connected-no-internet", "ap-mode"};
  return helpers::TableText(kTexts, s, "");
}

PingSettings PingSettingsFor(Status current, std::string_view host) {
  PingSettings s;
  s.Host = std::string(host);
  if (current == Status::Connected) {
    // Connected gets 25 echoes 2 s apart within 60 s; every other status gets a shorter run of 5
    // echoes 500 ms apart within 8 s.
    s.Count = 25;
    s.Interval = 2s;
    s.Timeout = 60s;
  } else {
    s.Count = 5;
    s.Interval = 500ms;
    s.Timeout = 8s;
  }
  return s;
}

InternetCheck::InternetCheck(Pinger& pinger, dbg::Logger& logger, const platform::Clock& clock,
                             std::string host)
    : pinger_(&pinger), logger_(&logger), clock_(&clock), host_(std::move(host)) {
}

Status InternetCheck::CurrentStatus() const {
  std::lock_guard lock(statusMutex_);
  return status_;
}

void InternetCheck::SetStatus(Status s) {
  std::lock_guard lock(statusMutex_);
  status_ = s;
}

void InternetCheck::Step(bool connectedAndAuthorized, std::stop_token stop) {
  if (!connectedAndAuthorized) {
    SetStatus(Status::Disconnected);
    return;
  }
  checkInternet(PingSettingsFor(CurrentStatus(), host_), stop);
}

void InternetCheck::checkInternet(const PingSettings& settings, std::stop_token stop) {
  if (CurrentStatus() == Status::APMode) {
    return;
  }
  const PingRun run = pinger_->Run(settings, stop);
  {
    // The hot-spot may have started while the echoes ran; it keeps its status.
    std::lock_guard lock(statusMutex_);
    if (status_ != Status::APMode) {
      // Any reply counts: 1 reply of 25 still gives Connected, and loss only affects logging.
      status_ = run.Stats.PacketsRecv == 0 ? Status::ConnectedNoInternet : Status::Connected;
    }
  }
  const platform::SteadyTime now = clock_->Steady();
  if (!run.Err) {
    // A run without error resets the error timer, so the next failure is logged at once.
    lastPingErrDiag_.reset();
    // Any loss is logged on every run; a loss-free run is logged only the first time or 15 minutes
    // after the last loss line.
    if (run.Stats.PacketLoss != 0 || !lastPktLossDiag_ ||
        now - *lastPktLossDiag_ >= kPacketLossLogInterval) {
      logger_->Info(fmt::format("wifi PacketLoss {}%/{}", static_cast<int>(run.Stats.PacketLoss),
                                run.Stats.PacketsSent));
      lastPktLossDiag_ = now;
    }
    return;
  }
  if (!lastPingErrDiag_ || now - *lastPingErrDiag_ >= kPingErrorLogInterval) {
    logger_->Error("wifi ping err:", run.Err);
    lastPingErrDiag_ = now;
  }
}

}  // namespace wifi
