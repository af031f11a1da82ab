// The station file: storing, clearing and testing for credentials, and writing it.
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/fileRead.hpp"
#include "internal/wifi/wifi.hpp"
#include "internal/wifi/wpaconf/configFile.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/stationFile.hpp"
#include "internal/wifi/wpaconf/wpaconf.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace wifi {

helpers::Result<std::string> Wifi::readStationFile() const {
  // Only a regular file (a link to one is followed) of a station file's size: a FIFO or a
  // device in its place is refused unopened, so neither the menu nor a writer waits on it.
  platform::FileReadFacts facts;
  auto text = platform::ReadRegularFile(stationFile_, wpaconf::kMaxStationFileSize, &facts,
                                        platform::Links::Follow);
  // Only a missing file is empty: one that cannot be read may hold networks a save would
  // otherwise replace.
  if (!text && facts.openErrno == ENOENT) {
    return std::string();
  }
  return text;
}

helpers::Error Wifi::storeCredentials(std::string_view rawSSID, std::string_view rawPassword,
                                      bool reconfigure) {
  const std::string ssid(helpers::TrimSpace(rawSSID));
  const std::string password(helpers::TrimSpace(rawPassword));
  if (helpers::Error err = wpaconf::CheckCredentials(ssid, password)) {
    return err;
  }
  // The read, the rewrite and the reload form one step: a second writer waits for it.
  std::lock_guard lock(fileMutex_);
  auto existing = readStationFile();
  if (!existing) {
    return helpers::Wrap(existing.error(), "reading existing wpa_supplicant file");
  }
  // Every stored network wpa_supplicant reads stays as it reads it, or is written again
  // without what the check refuses; what it would refuse is left out, so that the file
  // stays one it reads. The new network's priority is above every other one's, so that
  // wpa_supplicant prefers it. Each change is named in a warning.
  auto stored = wpaconf::StoreNetwork(*existing, ssid, password);
  if (!stored) {
    return stored.error();
  }
  for (const helpers::Error& err : stored->leftOut) {
    logger_.Warning("Station file: left out on saving:", err);
  }
  for (const helpers::Error& err : stored->rewritten) {
    logger_.Warning("Station file: rewritten on saving:", err);
  }
  if (stored->lowered) {
    logger_.Warning("Station file: priorities lowered on saving:", stored->lowered);
  }
  logger_.Info("Setting WiFi credentials for SSID:", helpers::Quote(ssid));
  attempt_.Started(verifier_, ssid, reconfigure);
  return updateWifiConfig(stored->text, reconfigure);
}

helpers::Error Wifi::ClearWifiCredentials(bool reconfigure) {
  std::lock_guard lock(fileMutex_);
  return updateWifiConfig(wpaconf::Serialise({}), reconfigure);
}

bool Wifi::CredentialsDefined() const {
  auto text = readStationFile();
  if (!text) {
    return false;
  }
  const std::string lower = helpers::ToLower(*text);
  return lower.find("network") != std::string::npos && lower.find("ssid") != std::string::npos;
}

helpers::Error Wifi::updateWifiConfig(std::string_view text, bool reconfigure) {
  logger_.Info("WiFi: Updating wpa_supplicant ssid/password config file");
  if (helpers::Error err = wpaconf::WriteConfigFile(stationFile_, text)) {
    return err;
  }
  if (!reconfigure) {
    return {};
  }
  platform::Command cmd{{"wpa_cli", "-i", "wlan0", "reconfigure"}, commandTimeout_};
  helpers::Error err = runner_->Start(cmd);
  logger_.Info("WiFi_cmd: wpa_cli -i wlan0 reconfigure.", err);
  return err;
}

}  // namespace wifi
