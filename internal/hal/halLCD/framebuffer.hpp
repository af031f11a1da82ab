// The framebuffer devices the LCD draws into: the kernel's fbdev device on the board and a
// plain file standing in for it in host runs (tests give one in memory).
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/hal/halLCD/bgr565.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halLCD {

// Every failure to open a framebuffer reads "unable to open the framebuffer: <cause>".
inline constexpr std::string_view kOpenFailed = "unable to open the framebuffer";

// The panel's framebuffer device on the board ("/dev/fb0" under the device root).
std::string DefaultFramebufferPath();

// A framebuffer that is opened and mapped on demand.
class FramebufferDevice {
 public:
  virtual ~FramebufferDevice() = default;
  // Opens and maps the framebuffer (once; later calls return the same view). The view
  // stays valid until Close or the device's destruction. On failure nothing is kept open.
  virtual helpers::Result<BGR565> Open() = 0;
  // Unmaps and closes; nothing when not open.
  virtual void Close() = 0;
};

// The checks on the fixed screen information, in this order, each failing with its own
// text: packed pixels ("fixInfo.Type != fbTypePackedPixels"), true colour
// ("fixInfo.Visual != fbVisualTrueColor").
helpers::Error CheckFixInfo(const fb_fix_screeninfo& fix);

// The view of the mapped framebuffer memory `mem` described by the screen information:
// Stride from the line length, Rect from the visible area at its offsets. Checks, in this
// order: 16 bits per pixel ("non-16 bit frame buffer"), then the colour fields blue
// length 5, blue offset 0, green length 6, green offset 5, red length 5, red offset 11,
// transparency length 0 ("varInfo.Blue.Length != 5", ...), and last that the visible area
// lies within `mem` ("visible area outside the framebuffer memory"), which no working
// driver fails but which keeps a broken one from making us write past the mapping.
helpers::Result<BGR565> ViewOf(const fb_fix_screeninfo& fix, const fb_var_screeninfo& var,
                               std::span<std::uint8_t> mem);

// An open framebuffer descriptor with its shared read-write mapping and the view onto it,
// as held by the file-backed devices. Release unmaps and closes; so does destruction.
class FramebufferMapping {
 public:
  FramebufferMapping() = default;
  ~FramebufferMapping() { Release(); }
  FramebufferMapping(const FramebufferMapping&) = delete;
  FramebufferMapping& operator=(const FramebufferMapping&) = delete;

  bool IsOpen() const { return fd_.Valid(); }

  // Opens `path` read-write, lets `check` vet the descriptor and return the length to map,
  // maps that many bytes shared and lets `view` describe them. Any failure closes what was
  // opened and reads "unable to open the framebuffer: <cause>"; an open failure as
  // "open <path>: <system error text>", a failed mapping as the system error text.
  helpers::Result<BGR565> Open(
      const std::string& path, const std::function<helpers::Result<std::size_t>(int fd)>& check,
      const std::function<helpers::Result<BGR565>(std::span<std::uint8_t> mem)>& view);
  void Release();

 private:
  platform::UniqueFd fd_;
  void* mem_ = nullptr;
  std::size_t len_ = 0;
  BGR565 view_;
};

// The kernel's framebuffer device. Opening: open read-write; read the fixed screen
// information (a failed request: "SYS_IOCTL: <system error text>", e.g. "SYS_IOCTL:
// inappropriate ioctl for device") and CheckFixInfo; read the variable information
// (likewise); map the whole framebuffer memory shared read-write (a failure: the system
// error text); ViewOf. Errors: "unable to open the framebuffer: <cause>", an open failure
// as "open <path>: <system error text>".
class FbdevDevice final : public FramebufferDevice {
 public:
  explicit FbdevDevice(std::string path = DefaultFramebufferPath());

  helpers::Result<BGR565> Open() override;
  void Close() override { mapping_.Release(); }

 private:
  std::string path_;
  FramebufferMapping mapping_;
};

// A regular file playing a 240x320 16-bit framebuffer (host runs): no ioctls, 480 bytes per
// line. The file must exist; one shorter than a frame is extended to 153600 bytes (never
// shortened). It is mapped shared, so readers of the file see what is drawn.
class FileFramebuffer final : public FramebufferDevice {
 public:
  static constexpr int kWidth = 240;
  static constexpr int kHeight = 320;
  static constexpr int kStride = 2 * kWidth;
  static constexpr std::size_t kSize = std::size_t{kStride} * kHeight;

  explicit FileFramebuffer(std::string path);

  helpers::Result<BGR565> Open() override;
  void Close() override { mapping_.Release(); }

 private:
  std::string path_;
  FramebufferMapping mapping_;
};

// The framebuffer at a path, chosen at each open attempt until one succeeds: a
// FileFramebuffer when the path is a regular file, an FbdevDevice otherwise.
class DefaultFramebuffer final : public FramebufferDevice {
 public:
  explicit DefaultFramebuffer(std::string path = DefaultFramebufferPath());

  helpers::Result<BGR565> Open() override;
  void Close() override;

 private:
  std::string path_;
  std::unique_ptr<FramebufferDevice> open_;
};

}  // namespace halLCD
