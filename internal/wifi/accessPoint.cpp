// The hot-spot: starting wpa_supplicant as an access point on "wlan0" and going back to the
// station's wpa_supplicant service.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "internal/wifi/wifi.hpp"
#include "internal/wifi/wpaconf/configFile.hpp"
#include "internal/wifi/wpaconf/wpaconf.hpp"
#include "vorrel/helpers/text.hpp"

namespace wifi {

const helpers::Error ErrInvalidHotspotCredentials =
    helpers::Error::New("invalid SSID or password for the Hot-Spot");
const helpers::Error ErrInvalidHotspotAddress =
    helpers::Error::New("invalid IP address for the Hot-Spot");
const helpers::Error ErrInvalidHotspotNetmask =
    helpers::Error::New("invalid netmask for the Hot-Spot");
const helpers::Error ErrNoSupportDirectory =
    helpers::Error::New("no support folder for the hot-spot file");

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMinHotspotSSIDLength = 3;
constexpr std::size_t kMinHotspotPasswordLength = 8;
// The wait after the interface's address is set and after wpa_supplicant is told to end.
constexpr auto kSettleTime = 1s;

// The address in host byte order when text is a dotted-quad IPv4 address (four decimal
// numbers of 0 to 255, no leading zeros, nothing else).
std::optional<std::uint32_t> parseIPv4(std::string_view text) {
  const std::string s(text);
  if (s.size() > 15 || s.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  in_addr addr{};
  if (::inet_pton(AF_INET, s.c_str(), &addr) != 1) {
    return std::nullopt;
  }
  return ntohl(addr.s_addr);
}

// The refusal of an address or mask, naming the value (quoted: it is outside input).
helpers::Error refusal(const helpers::Error& kind, std::string_view value) {
  return helpers::MakeError(kind.Message() + ": " + helpers::Quote(value), {kind});
}

// None when ip is an IPv4 address and mask a netmask: a non-zero run of ones from the top
// bit, then zeros.
helpers::Error checkAddress(std::string_view ip, std::string_view mask) {
  if (!parseIPv4(ip)) {
    return refusal(ErrInvalidHotspotAddress, ip);
  }
  const std::optional<std::uint32_t> m = parseIPv4(mask);
  if (!m) {
    return refusal(ErrInvalidHotspotNetmask, mask);
  }
  const std::uint32_t hostBits = ~*m;
  if (*m == 0 || (hostBits & (hostBits + 1)) != 0) {
    return refusal(ErrInvalidHotspotNetmask, mask);
  }
  return {};
}

}  // namespace

helpers::Error Wifi::EnableAccessPoint(std::string_view ssid, std::string_view passphrase,
                                       std::string_view ip, std::string_view mask) {
  if (ssid.size() < kMinHotspotSSIDLength || passphrase.size() < kMinHotspotPasswordLength) {
    return ErrInvalidHotspotCredentials;
  }
  // The address and mask become command arguments: only well-formed values get there.
  if (helpers::Error err = checkAddress(ip, mask)) {
    return err;
  }
  const std::string ipText(ip);
  const std::string maskText(mask);

  std::lock_guard lock(fileMutex_);
  const std::string path = (std::filesystem::path(supportDirectory_) / kHotspotFileName).string();
  helpers::Error fileErr;
  if (supportDirectory_.empty()) {
    fileErr = ErrNoSupportDirectory;
  } else if (auto text = wpaconf::HotspotFile(ssid, passphrase); !text) {
    fileErr = text.error();
  } else {
    fileErr = wpaconf::WriteConfigFile(path, *text);
  }
  if (fileErr) {
    logger_.Error("Error creating wpa AP file:", path, "err =", fileErr);
    return fileErr;
  }

  SetStatus(Status::APMode);
  logger_.Info("Setting WiFi wpa supplicant to " + ipText + " " + maskText + ", file:", path);

  helpers::Error err = commander_.RunCommand("systemctl", {"stop", "wpa_supplicant"});
  logger_.Info("systemctl: stop wpa_supplicant:", err);
  if (err) {
    logger_.Warning("Command to stop wpa failed/:", err);
    return helpers::Wrapf(err, "stopping wpa_supplicant service");
  }

  err = commander_.RunCommand("ifconfig", {"wlan0", ipText, "netmask", maskText});
  logger_.Info("WiFi_cmd: ifconfig wlan0 " + ipText + " netmask " + maskText, err);
  if (err) {
    logger_.Warning("Command to set wlan0 IP to", ipText, maskText, "failed/:", err);
    return helpers::Wrapf(err, "ifconfig for AP");
  }

  clock_->SleepFor(kSettleTime);

  platform::CommandResult res =
      commander_.Run("wpa_supplicant", {"-B", "-i", "wlan0", "-c", path, "-D", "nl80211"});
  logger_.Info(helpers::Quote(res.output));
  logger_.Info("wpa_supplicant process start:", res.err);
  if (res.err) {
    return helpers::Wrapf(res.err, "starting wpa as ap");
  }
  return {};
}

helpers::Error Wifi::DisableAccessPoint() {
  std::lock_guard lock(fileMutex_);
  if (helpers::Error err = commander_.RunCommand("wpa_cli", {"terminate"})) {
    return helpers::Wrapf(err, "terminating wpa_process");
  }

  clock_->SleepFor(kSettleTime);

  helpers::Error err = commander_.RunCommand("systemctl", {"restart", "wpa_supplicant"});
  logger_.Info("systemctl: restart wpa_supplicant:", err);
  if (err) {
    logger_.Warning("Command to restart wpa failed/:", err);
    return helpers::Wrapf(err, "stopping wpa_supplicant service");
  }
  SetStatus(Status::Disconnected);
  return {};
}

}  // namespace wifi
