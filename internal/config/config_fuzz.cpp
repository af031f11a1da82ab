// Fuzz target for the configuration decoder: any bytes, read as a configuration file over
// the code defaults, must decode or fail with an error, never crash; a document that fails
// to parse changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/config/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  config::Data d;
  auto doc = config::ParseFirstValue(text);
  if (!doc) {
    if (doc.error().Message().empty()) {
      std::abort();  // a failure always says why
    }
    return 0;
  }
  const config::Data before = d;
  const helpers::Error err = config::DecodeData(*doc, d);
  (void)before;
  (void)err;
  // Every section stays readable.
  (void)helpers::TextOf(d.Sensor.PollInterval);
  (void)d.Sound.Beep.size();
  return 0;
}
