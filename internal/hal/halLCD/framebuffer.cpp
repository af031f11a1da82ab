/*
 * Opens the display's framebuffer, either the kernel's fbdev device or a regular file, maps its
 * memory shared read-write and describes the visible area as a BGR565 view.
 * FramebufferMapping::Open runs the shared sequence: open the path, let a check callback vet the
 * descriptor and return the length to map, map it, then let a view callback describe the bytes.
 * Its members are set only once every step has passed. FbdevDevice and FileFramebuffer differ only
 * in those two callbacks, and DefaultFramebuffer picks one of them at each open attempt and keeps
 * it once it opens.
 */
#include "internal/hal/halLCD/framebuffer.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "vorrel/helpers/osError.hpp"

namespace halLCD {

namespace {

helpers::Error openFailed(const helpers::Error& cause) {
  return helpers::Wrap(cause, kOpenFailed);
}

// A failed ioctl in the form Go's syscall errors take.
helpers::Error ioctlError(int errnum) {
  return helpers::Error::New("SYS_IOCTL: " + helpers::ErrnoText(errnum));
}

}  // namespace

std::string DefaultFramebufferPath() {
  return platform::DevicePath("/dev/fb0");
}

// Returns at the first mismatch, so a buffer wrong in both fields reports only the type; an empty
// Error means both checks passed.
helpers::Error CheckFixInfo(const fb_fix_screeninfo& fix) {
  if (fix.type != FB_TYPE_PACKED_PIXELS) {
    return helpers::Error::New("fixInfo.Type != fbTypePackedPixels");
  }
  if (fix.visual != FB_VISUAL_TRUECOLOR) {
    return helpers::Error::New("fixInfo.Visual != fbVisualTrueColor");
  }
  return {};
}

helpers::Result<BGR565> ViewOf(const fb_fix_screeninfo& fix, const fb_var_screeninfo& var,
                               std::span<std::uint8_t> mem) {
  if (var.bits_per_pixel != 16) {
    return helpers::Fail(helpers::Error::New("non-16 bit frame buffer"));
  }
  struct FieldCheck {
    std::uint32_t value;
    std::uint32_t want;
    const char* text;
  };
  // The array order is the check order: with blue length 6 and red offset 0 both wrong, the blue
  // length text is the one returned.
  const FieldCheck checks[] = {
      {var.blue.length, 5, "varInfo.Blue.Length != 5"},
      {var.blue.offset, 0, "varInfo.Blue.Offset != 0"},
      {var.green.length, 6, "varInfo.Green.Length != 6"},
      {var.green.offset, 5, "varInfo.Green.Offset != 5"},
      {var.red.length, 5, "varInfo.Red.Length != 5"},
      {var.red.offset, 11, "varInfo.Red.Offset != 11"},
      {var.transp.length, 0, "varInfo.Transp.Length != 0"},
  };
  for (const auto& c : checks) {
    if (c.value != c.want) {
      return helpers::Fail(helpers::Error::New(c.text));
    }
  }
  // Summed in 64 bits so offset plus resolution cannot wrap: xoffset 0xFFFFFFF0 plus xres 240
  // gives 4294967520, above INT_MAX, and is rejected rather than wrapping to 224.
  const std::uint64_t x1 = std::uint64_t{var.xoffset} + var.xres;
  const std::uint64_t y1 = std::uint64_t{var.yoffset} + var.yres;
  const std::uint64_t stride = fix.line_length;
  // The INT_MAX limits keep the int casts below exact. At two bytes per pixel from a line's start,
  // 2 * x1 must fit in one stride, and the last visible row, starting at (y1 - 1) * stride, must
  // end inside mem: panned to yoffset 320 on the 480-byte-line panel, 639 * 480 + 480 = 307200,
  // exactly 480 * 640. A y1 of 0 has no rows and skips the subtraction.
  const bool fits = x1 <= INT_MAX && y1 <= INT_MAX && stride <= INT_MAX && 2 * x1 <= stride &&
                    (y1 == 0 || (y1 - 1) * stride + 2 * x1 <= mem.size());
  if (!fits) {
    return helpers::Fail(helpers::Error::New("visible area outside the framebuffer memory"));
  }
  // Pix spans the whole mapping, not just the visible part, and Rect runs from the offsets to
  // offset plus resolution, e.g. {0, 320, 240, 640} in the panned case.
  return BGR565{
      .Pix = mem,
      .Stride = static_cast<int>(stride),
      .Rect = {static_cast<int>(var.xoffset), static_cast<int>(var.yoffset), static_cast<int>(x1),
               static_cast<int>(y1)},
  };
}

helpers::Result<BGR565> FramebufferMapping::Open(
    const std::string& path, const std::function<helpers::Result<std::size_t>(int fd)>& check,
    const std::function<helpers::Result<BGR565>(std::span<std::uint8_t> mem)>& view) {
  if (IsOpen()) {
    return view_;
  }
  // Closed again on every failure below, as it goes out of scope.
  platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) {
    return helpers::Fail(openFailed(helpers::PathError("open", path, errno)));
  }
  auto fail = [](const helpers::Error& cause) { return helpers::Fail(openFailed(cause)); };
  auto len = check(fd.Get());
  if (!len) {
    return fail(len.error());
  }
  void* mem = ::mmap(nullptr, *len, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  if (mem == MAP_FAILED) {
    return fail(helpers::Error::New(helpers::ErrnoText(errno)));
  }
  auto described = view({static_cast<std::uint8_t*>(mem), *len});
  // The mapping is not yet recorded in the members, so it is undone here; the descriptor closes
  // with fd.
  if (!described) {
    ::munmap(mem, *len);
    return fail(described.error());
  }
  // Recorded only after every step succeeded, so IsOpen, which looks at the descriptor alone, also
  // means the mapping and view are set.
  fd_ = std::move(fd);
  mem_ = mem;
  len_ = *len;
  view_ = *described;
  return view_;
}

void FramebufferMapping::Release() {
  if (!IsOpen()) {
    return;
  }
  ::munmap(mem_, len_);
  fd_.Reset();
  mem_ = nullptr;
  len_ = 0;
  view_ = {};
}

FbdevDevice::FbdevDevice(std::string path) : path_(std::move(path)) {
}

helpers::Result<BGR565> FbdevDevice::Open() {
  // Filled by the check callback and read by the view callback, which mapping_.Open calls in that
  // order within this call, so capturing these locals by reference holds.
  fb_fix_screeninfo fix{};
  fb_var_screeninfo var{};
  return mapping_.Open(
      path_,
      [&](int fd) -> helpers::Result<std::size_t> {
        if (::ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0) {
          return helpers::Fail(ioctlError(errno));
        }
        if (auto err = CheckFixInfo(fix)) {
          return helpers::Fail(err);
        }
        if (::ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0) {
          return helpers::Fail(ioctlError(errno));
        }
        return std::size_t{fix.smem_len};
      },
      [&](std::span<std::uint8_t> mem) { return ViewOf(fix, var, mem); });
}

FileFramebuffer::FileFramebuffer(std::string path) : path_(std::move(path)) {
}

helpers::Result<BGR565> FileFramebuffer::Open() {
  return mapping_.Open(
      path_,
      [&](int fd) -> helpers::Result<std::size_t> {
        struct stat st {};
        if (::fstat(fd, &st) < 0) {
          return helpers::Fail(helpers::PathError("stat", path_, errno));
        }
        if (!S_ISREG(st.st_mode)) {
          return helpers::Fail(helpers::Errorf("{} is not a regular file", path_));
        }
        // Only a short file is extended (with zeros); a longer one keeps its length and only its
        // first kSize bytes are mapped.
        if (static_cast<std::uint64_t>(st.st_size) < kSize &&
            ::ftruncate(fd, static_cast<off_t>(kSize)) < 0) {
          return helpers::Fail(helpers::PathError("truncate", path_, errno));
        }
        return kSize;
      },
      [](std::span<std::uint8_t> mem) -> helpers::Result<BGR565> {
        return BGR565{.Pix = mem, .Stride = kStride, .Rect = {0, 0, kWidth, kHeight}};
      });
}

DefaultFramebuffer::DefaultFramebuffer(std::string path) : path_(std::move(path)) {
}

helpers::Result<BGR565> DefaultFramebuffer::Open() {
  if (open_) {
    return open_->Open();
  }
  struct stat st {};
  std::unique_ptr<FramebufferDevice> dev;
  // A failed stat, such as for a missing path, also selects FbdevDevice, whose open then reports
  // the error; the choice is made again at the next attempt, so a file created later is picked up.
  if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    dev = std::make_unique<FileFramebuffer>(path_);
  } else {
    dev = std::make_unique<FbdevDevice>(path_);
  }
  auto view = dev->Open();
  if (view) {
    open_ = std::move(dev);
  }
  return view;
}

void DefaultFramebuffer::Close() {
  if (open_) {
    open_->Close();
    open_.reset();
  }
}

}  // namespace halLCD
