// Fuzz target for the sensor table reader: any bytes must read without a crash, and
// the rows read keep distinct display positions counted among the file's lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "internal/config/sensorSpec.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testsupport::FakeClock clock;
  static logging::Logger logger([](std::string_view) {}, clock);
  static const bool traced = [] {
    logger.SetLevel(logging::LogLevel::TRACE);  // build every message, as a debug run does
    return true;
  }();
  (void)traced;

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  const tpconfig::SensorSpecs specs = config::ParseSensorSpecs(in, logger);

  // Each accepted row takes the next position, so positions are distinct and fewer than
  // the lines of the input (a replaced row leaves a gap, so the map can be smaller).
  std::size_t lines = 1;
  for (const char c : text) {
    lines += c == '\n' ? 1 : 0;
  }
  std::set<int> orders;
  for (const auto& [name, spec] : specs) {
    if (name.empty() || spec.DisplayOrder < 0 ||
        static_cast<std::size_t>(spec.DisplayOrder) >= lines ||
        !orders.insert(spec.DisplayOrder).second || spec.DecPlaces < -1) {
      std::abort();
    }
  }
  return 0;
}
