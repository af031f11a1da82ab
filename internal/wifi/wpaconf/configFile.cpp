#include "internal/wifi/wpaconf/configFile.hpp"

#include <fmt/format.h>

#include "internal/home/home.hpp"
#include "internal/platform/fileWrite.hpp"

namespace wpaconf {

const helpers::Error ErrFileTooLarge =
    helpers::Error::New(fmt::format("larger than {} bytes", kMaxImportedStationFileSize));

namespace {

// Keeps what it is given.
class StringWriter final : public home::Writer {
 public:
  home::WriteResult Write(std::string_view block) override {
    text.append(block);
    return {block.size(), {}};
  }

  std::string text;
};

}  // namespace

helpers::Error WriteConfigFile(const std::string& path, std::string_view text) {
  // The whole text is one block, so no CR LF pair is split between two.
  StringWriter converted;
  home::Dos2Unix conv(converted);
  conv.Write(text);
  return platform::ReplaceFile(path, converted.text, 0600);
}

helpers::Result<std::string> ReadStationFile(const std::string& path) {
  auto text = platform::ReadRegularFile(path, kMaxImportedStationFileSize);
  if (!text && helpers::Is(text.error(), platform::ErrTooLarge)) {
    return helpers::Fail(helpers::Wrapf(ErrFileTooLarge, "read {}", path));
  }
  return text;
}

}  // namespace wpaconf
