// The three threads of the station: scan trigger, station poll, internet check.
#include <string>

#include "internal/wifi/station.hpp"
#include "internal/wifi/wifi.hpp"
#include "vorrel/helpers/text.hpp"

namespace wifi {

void Wifi::TriggerScan() {
  logger_.Debug("Triggering WiFi SSID scan");
  if (helpers::Error err = commander_.RunCommand("iw", {"wlan0", "scan"})) {
    logger_.Error("'iw wlan0 scan' Err:", err);
  }
}

void Wifi::PollStation() {
  const std::string oldSSID = verifier_.SSID();
  const State oldState = verifier_.CurrentState();

  // The commands run before the lock is taken: readers never wait for a tool.
  // A failed link command leaves the authorized state unasked; either failure keeps the
  // station record as it was.
  auto link = PollLink(commander_);
  helpers::Result<bool> authorized = false;
  if (link) {
    authorized = PollAuthorized(commander_);
    if (authorized) {
      link->Authorized = *authorized;
    }
  }
  auto signal = PollSignal(commander_);
  bool changed = false;
  bool newLinkError = false;
  bool newAuthorizedError = false;
  bool newSignalError = false;
  {
    std::lock_guard lock(stationMutex_);
    newLinkError = pollErrors_.link.Seen(link ? helpers::Error{} : link.error());
    if (link) {
      newAuthorizedError =
          pollErrors_.authorized.Seen(authorized ? helpers::Error{} : authorized.error());
    }
    newSignalError = pollErrors_.signal.Seen(signal ? helpers::Error{} : signal.error());
    if (link && authorized) {
      changed = link->SSID != station_.SSID || link->Connected != station_.isConnected ||
                link->Authorized != station_.isAuthorized;
      station_.SSID = link->SSID;
      station_.isConnected = link->Connected;
      station_.isAuthorized = link->Authorized;
    }
    if (signal) {
      station_.SignalStrength = *signal;
    }
    verifier_.Update(station_);
  }
  if (newLinkError) {
    logger_.Error("update station info:", link.error());
  }
  if (newAuthorizedError) {
    logger_.Error("get authorized state:", authorized.error());
  }
  if (newSignalError) {
    logger_.Error("error getting signal strength:", signal.error());
  }
  if (changed) {
    logger_.Info("station info chang:", "ssid:", helpers::Quote(link->SSID),
                 "connected:", link->Connected, "authorized:", link->Authorized);
  }
  if (verifier_.SSID() != oldSSID || verifier_.CurrentState() != oldState) {
    logger_.Info("previous verifier, ssid:", helpers::Quote(oldSSID), "state:", String(oldState));
    logger_.Info("current verifier", verifier_.Text());
  }
}

bool RepeatedError::Seen(const helpers::Error& err) {
  if (!err) {
    last_.reset();
    return false;
  }
  if (last_ == err.Message()) {
    return false;
  }
  last_ = err.Message();
  return true;
}

void Wifi::CheckInternetOnce(std::stop_token stop) {
  internet_.Step(Connected(), stop);
}

void Wifi::scanLoop(std::stop_token stop) {
  while (clock_->SleepFor(scanInterval_, stop)) {
    TriggerScan();
  }
}

void Wifi::pollLoop(std::stop_token stop) {
  while (clock_->SleepFor(pollInterval_, stop)) {
    PollStation();
  }
}

void Wifi::internetLoop(std::stop_token stop) {
  // One pass, then a pause of one poll interval: while the link is down the record changes
  // no faster than the poll, and a pinger that fails at once (no ICMP socket allowed) must
  // not turn the loop into a busy one.
  do {
    internet_.Step(Connected(), stop);
  } while (clock_->SleepFor(pollInterval_, stop));
}

}  // namespace wifi
