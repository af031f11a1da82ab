/*
 * Writes configuration files by replacing them whole and reads station files up to the import
 * limit. Only the platform's too-large error is swapped for this package's own, so the message
 * gives the limit.
 */
#include "internal/wifi/wpaconf/configFile.hpp"

#include <fmt/format.h>

#include "internal/home/home.hpp"
#include "internal/platform/fileWrite.hpp"

namespace wpaconf {

// Built at static initialisation, so its text holds the limit's value.
const helpers::Error ErrFileTooLarge =
    helpers::Error::New(fmt::format("larger than {} bytes", kMaxImportedStationFileSize));

helpers::Error WriteConfigFile(const std::string& path, std::string_view text) {
  return platform::ReplaceFile(path, home::CrlfToLf(text), 0600);
}

helpers::Result<std::string> ReadStationFile(const std::string& path) {
  auto text = platform::ReadRegularFile(path, kMaxImportedStationFileSize);
  // Any other failure, and every success, goes back as the platform gave it.
  if (!text && helpers::Is(text.error(), platform::ErrTooLarge)) {
    return helpers::Fail(helpers::Wrapf(ErrFileTooLarge, "read {}", path));
  }
  return text;
}

}  // namespace wpaconf
