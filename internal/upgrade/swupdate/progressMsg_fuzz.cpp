// Feeds arbitrary bytes to the progress-message decoder: a message is decoded or refused,
// its texts stay within their fields and its percentage within 0 to 100.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/upgrade/swupdate/progressMsg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto msg = swupdate::DecodeProgressMsg(bytes);
  if (!msg) {
    if (size >= swupdate::kMessageSize) {
      std::abort();
    }
    return 0;
  }
  const tpupgrade::UpgradeProgress record = swupdate::ToRecord(*msg);
  if (record.Progress < 0 || record.Progress > 100 ||
      record.Information.size() > swupdate::kInformationSize ||
      record.Information.size() > msg->InformationLen ||
      msg->CurImageName.size() > swupdate::kImageNameSize ||
      msg->HandlerName.size() > swupdate::kHandlerNameSize ||
      record.Information.find('\0') != std::string_view::npos) {
    std::abort();
  }
  (void)swupdate::ProgressReport{*msg, {}, {}}.String();
  return 0;
}
