// A wake-up for a thread that waits in poll: an eventfd that other threads (or a stop
// callback) signal and the waiting thread watches beside its other descriptors.
//
// Wake adds one to the counter, which makes Fd readable (POLLIN) until Drain sets it back
// to zero. Neither blocks, changes errno or reports anything: a counter too full to add to
// is readable already, and an empty one has nothing to drain. Both may be called from any
// thread while the object lives; the owner must not destroy it while another thread may
// still call Wake.
#pragma once

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/errors.hpp"

namespace platform {

class WakeFd {
 public:
  // A new wake-up, not yet signalled (non-blocking, closed on exec). Error: the system's
  // description of the failure alone ("too many open files"), for the caller to put in
  // its own context.
  static helpers::Result<WakeFd> Create();

  WakeFd(WakeFd&&) noexcept = default;
  WakeFd& operator=(WakeFd&&) noexcept = default;

  // Makes Fd readable.
  void Wake() const noexcept;
  // Takes back every Wake so far: Fd is no longer readable until the next one.
  void Drain() const noexcept;
  // The descriptor to poll for POLLIN; owned by this object.
  int Fd() const noexcept { return fd_.Get(); }

 private:
  explicit WakeFd(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace platform
