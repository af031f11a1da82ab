// The two head drivers behind the manager's driver interface.

#include "internal/sensor/sensor.hpp"

namespace sensor {

// Copies the v5 head's poll outcome into the manager's result, field by field.
PollResult hvmv5Driver::Poll(platform::ByteWriter& w) {
  const auto r = head_.Poll(w);
  return {r.sent, r.err};
}

ResponseResult hvmv5Driver::ProcessResponse(platform::ByteReader& r) {
  const auto res = head_.ProcessResponse(r);
  return {res.responded, res.changed};
}

CalibProgress hvmv5Driver::ZeroCalibProgress() {
  const auto p = head_.ZeroCalibProgress();
  return {p.inProgress, p.complete};
}

// The framed head returns either a value or an error. An error becomes "not sent" with that error;
// a value is passed on with an empty error.
PollResult hvmsgDriver::Poll(platform::ByteWriter& w) {
  const auto r = head_.Poll(w);
  if (!r) {
    return {false, r.error()};
  }
  return {*r, {}};
}

ResponseResult hvmsgDriver::ProcessResponse(platform::ByteReader& r) {
  const auto res = head_.ProcessResponse(r);
  return {res.Responded, res.Changed};
}

// The framed head's flagged state is reported as a calibration in progress.
CalibProgress hvmsgDriver::ZeroCalibProgress() {
  const auto p = head_.ZeroCalibProgress();
  return {p.Flagged, p.Complete};
}

}  // namespace sensor
