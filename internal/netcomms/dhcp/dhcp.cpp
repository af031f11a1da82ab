/*
 * Implements DhcpMgr's four operations, each a systemctl start or stop of one of two fixed service
 * units. All four go through one private helper, which runs the command, writes one log line and
 * hands back the runner's error.
 */
#include "internal/netcomms/dhcp/dhcp.hpp"

#include <string>

namespace dhcp {

namespace {

constexpr std::string_view kClientUnit = "busybox-udhcpc";
constexpr std::string_view kServerUnit = "dhcpd";

}  // namespace

helpers::Error DhcpMgr::StartClient() {
  return systemctl("start", kClientUnit);
}

helpers::Error DhcpMgr::StartServer() {
  return systemctl("start", kServerUnit);
}

helpers::Error DhcpMgr::StopClient() {
  return systemctl("stop", kClientUnit);
}

helpers::Error DhcpMgr::StopServer() {
  return systemctl("stop", kServerUnit);
}

helpers::Error DhcpMgr::systemctl(std::string_view verb, std::string_view unit) {
  platform::Command cmd{{"systemctl", std::string(verb), std::string(unit)}, timeout_};
  helpers::Error err = runner_.Run(cmd).err;
  // The line is logged on both paths; only its last word, "Ok" or "ERROR", tells them apart.
  logger_.Info("WiFi_cmd: systemctl " + std::string(verb) + " " + std::string(unit),
               err ? "ERROR" : "Ok");
  return err;
}

}  // namespace dhcp
