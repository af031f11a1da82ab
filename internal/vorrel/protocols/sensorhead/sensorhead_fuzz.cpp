// Fuzz target for the legacy sensor-head decoders: any received bytes, offered to every
// record, must decode without a crash and never report more bytes used than were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "internal/vorrel/protocols/sensorhead/records.hpp"

namespace {

template <typename R>
void offer(R& rec, std::span<const std::uint8_t> in) {
  const auto r = rec.Write(in);
  if (r.n > in.size()) std::abort();
  (void)rec.String();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input, so that a read past its end is caught.
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::span<const std::uint8_t> in(bytes);

  sensorhead::SupportedProtocol protocol;
  sensorhead::SensorInfo info;
  sensorhead::MultiSensorProperty property;
  sensorhead::GetParameters get;
  sensorhead::SetParametersRequest request;
  const sensorhead::Parameters params{.Gain = 1};
  sensorhead::SetParameters set(&params);
  sensorhead::ZeroCalibrateData zero;
  sensorhead::SensorData one({"NO2"});
  sensorhead::SensorData three({"NO2", "O3", "CO"});

  offer(protocol, in);
  offer(info, in);
  offer(property, in);
  offer(get, in);
  offer(request, in);
  offer(set, in);
  offer(zero, in);
  offer(one, in);
  offer(three, in);
  for (const auto* name : {"NO2", "O3", "CO", "X"}) {
    (void)one.Status(name);
    (void)three.Status(name);
    (void)three.Concentration(name);
  }
  return 0;
}
