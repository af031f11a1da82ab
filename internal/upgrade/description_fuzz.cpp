// Feeds arbitrary text to the description's version reading and to the unquoting: a type
// and version or an error, never a crash (the sanitizers watch the rest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/upgrade/description.hpp"
#include "vorrel/helpers/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto info = upgrade::ParseDescription(text);
  if (info) {
    if (info->upgradeType != upgrade::kApplication && info->upgradeType != upgrade::kBootloader) {
      std::abort();
    }
  }
  (void)helpers::Unquote(text);
  return 0;
}
