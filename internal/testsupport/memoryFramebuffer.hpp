// A framebuffer in memory for tests and benchmarks, in place of the panel's device.
#pragma once

#include <cstdint>
#include <vector>

#include "internal/hal/halLCD/bgr565.hpp"
#include "internal/hal/halLCD/framebuffer.hpp"
#include "vorrel/helpers/errors.hpp"

namespace testsupport {

// A framebuffer in memory, `stride` bytes per line (raised to 2 * width if less), zero-filled.
// Opening never fails.
class MemoryFramebuffer final : public halLCD::FramebufferDevice {
 public:
  MemoryFramebuffer(int width, int height, int stride);

  helpers::Result<halLCD::BGR565> Open() override { return View(); }
  void Close() override {}

  halLCD::BGR565 View() {
    return halLCD::BGR565{.Pix = bytes_, .Stride = stride_, .Rect = {0, 0, width_, height_}};
  }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  int width_;
  int height_;
  int stride_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace testsupport
