// The simulated head itself, without any line: bytes in, replies out. It finds the requests
// of both protocols in the received bytes (legacy command packets, the set-parameter packet,
// frames), keeps the head's state (parameters, user spans, fan speed, zero calibration,
// value sources) and builds each reply with the fault switches that change its bytes.
// The switches that change only the timing or delivery (silence, delay, split, noise) are
// applied by the simulator that writes the replies.
//
// Not thread-safe: the simulator calls it under its own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "internal/platform/clock.hpp"
#include "tools/headsim/frame.hpp"
#include "tools/headsim/legacy.hpp"
#include "tools/headsim/profile.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace headsim {

// The fault switches.
struct Faults {
  bool Silence = false;                       // no replies at all
  std::chrono::milliseconds Delay{0};         // each reply this much later
  bool Split = false;                         // each reply in two writes ...
  std::chrono::milliseconds SplitPause{100};  // ... this far apart
  int NoiseBytes = 0;                         // random bytes (never 0x55 or 0xAA) before a reply
  bool BadChecksum = false;                   // every legacy packet's checksum is off by one
  bool BadCrc = false;                        // every reply frame's CRC-32 is wrong
  bool BadHeaderCrc = false;                  // every reply frame's CRC-16 is wrong
  bool WrongReply = false;                    // the reply to another command
  bool SwapIdentity = false;                  // the profile's second identity

  friend bool operator==(const Faults&, const Faults&) = default;
};

// One request as the head understood it.
struct Received {
  helpers::Time Time;
  Protocol Via = Protocol::Legacy;
  std::string Command;  // "SensorInformation", "GET_DATA", "SetParameters", "noise", ...
  std::string Detail;   // what came with it, or what was wrong with it

  // "2025-01-02T03:04:05.678Z legacy SensorInformation" (UTC), the detail after a blank.
  std::string String() const;
};

struct Exchange {
  Received Request;
  Bytes Reply;  // empty: nothing to send
};

// The state a test may want to see after requests changed it.
struct HeadState {
  Parameters Params;
  std::vector<SpanInfo> UserSpans;  // one per channel
  std::uint32_t FanSpeedHz = 0;
  bool ZeroCalibrating = false;
  std::uint64_t DataRequests = 0;
};

class Head {
 public:
  Head(Profile profile, const platform::Clock& clock);

  // Takes the bytes received and returns, in order, one exchange per complete request found
  // (and per run of bytes that was not a request). A partial request is kept for the next
  // call.
  std::vector<Exchange> Receive(std::span<const std::uint8_t> bytes, const Faults& faults);
  // True while received bytes wait for the rest of a request.
  bool HasPartial() const { return !in_.empty(); }
  // Gives up on the partial request (the rest did not come): its first byte is dropped and
  // the remaining bytes are read again.
  std::vector<Exchange> Flush(const Faults& faults);

  StatusFlags Status() const { return profile_.Status; }
  void SetStatus(const StatusFlags& s) { profile_.Status = s; }
  HeadState State() const;

  // The value a channel reports now (the list position is that of the next data request).
  double Value(std::size_t channel) const;

 private:
  std::vector<Exchange> parse(const Faults& faults);
  Exchange legacyExchange(std::uint8_t code, const Faults& faults);
  Bytes legacyReply(std::uint8_t code, const Faults& faults);
  Exchange setParameters(std::span<const std::uint8_t> packet);
  Exchange framedExchange(const Frame& frame, const Faults& faults);

  const Identity& identity(const Faults& faults) const;
  bool warmingUp() const;
  bool zeroCalibrating() const;
  std::uint8_t status1() const;
  std::uint8_t status2() const;
  std::uint32_t runningTime() const;
  Received received(Protocol via, std::string command, std::string detail = {}) const;

  Profile profile_;
  const platform::Clock& clock_;
  platform::SteadyTime start_;
  platform::SteadyTime zeroCalibrationEnd_{};
  std::uint64_t dataRequests_ = 0;   // moves the list sources on
  bool awaitingParameters_ = false;  // a parameter write was announced
  std::uint32_t fanSpeedHz_ = 0;
  Bytes in_;
};

}  // namespace headsim
