/*
 * Clamps negative sizes to zero and raises the stride to two bytes per pixel: width 10 with stride
 * 8 gives stride 20, and stride times height zeroed bytes.
 */
#include "internal/testsupport/memoryFramebuffer.hpp"

#include <algorithm>
#include <cstddef>

namespace testsupport {

MemoryFramebuffer::MemoryFramebuffer(int width, int height, int stride)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_(std::max(stride, 2 * width_)),
      bytes_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_)) {
}

}  // namespace testsupport
