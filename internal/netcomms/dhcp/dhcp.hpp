// The DHCP switch of the hot-spot: the station's DHCP client service "busybox-udhcpc" and the
// hot-spot's DHCP server service "dhcpd", started and stopped with systemctl.
//
// Each operation runs one command to its end through the command runner (an argument vector,
// never a shell, killed after the time-out), logs one INFO line, the command's text and "Ok"
// or "ERROR", and returns the command's error (a program that cannot start, times out or ends
// with a non-zero status). DhcpMgr keeps no state: safe from any thread when the runner and
// the logger are.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/commandRunner.hpp"
#include "vorrel/helpers/errors.hpp"

namespace dhcp {

class Dhcper {
 public:
  virtual ~Dhcper() = default;
  // systemctl start busybox-udhcpc
  virtual helpers::Error StartClient() = 0;
  // systemctl start dhcpd
  virtual helpers::Error StartServer() = 0;
  // systemctl stop busybox-udhcpc
  virtual helpers::Error StopClient() = 0;
  // systemctl stop dhcpd
  virtual helpers::Error StopServer() = 0;
};

// How long one systemctl run may take before it is killed.
inline constexpr std::chrono::seconds kCommandTimeout{30};

class DhcpMgr final : public Dhcper {
 public:
  // The logger and the runner must outlive the object.
  DhcpMgr(dbg::Logger& logger, platform::CommandRunner& runner,
          std::chrono::milliseconds timeout = kCommandTimeout)
      : logger_(logger), runner_(runner), timeout_(timeout) {}

  helpers::Error StartClient() override;
  helpers::Error StartServer() override;
  helpers::Error StopClient() override;
  helpers::Error StopServer() override;

 private:
  // Runs "systemctl <verb> <unit>" and logs "WiFi_cmd: systemctl <verb> <unit>" "Ok"|"ERROR".
  helpers::Error systemctl(std::string_view verb, std::string_view unit);

  dbg::Logger& logger_;
  platform::CommandRunner& runner_;
  std::chrono::milliseconds timeout_;
};

}  // namespace dhcp
