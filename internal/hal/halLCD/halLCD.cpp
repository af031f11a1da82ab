/*
 * Drives the LCD: UpdateLCD checks the image and draws it into the framebuffer device. Then, by
 * the Debug settings read at that call, it encodes and writes snapshot files and picks what to
 * return. The device is opened at each draw, and the framebuffer devices here hand back the held
 * view once an open has succeeded. The backlight level goes through BrightnessController's device
 * file.
 */
#include "internal/hal/halLCD/halLCD.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "internal/hal/halDevicefile/halDevicefile.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace halLCD {

std::string DefaultBrightnessPath() {
  return platform::DevicePath("/sys/class/backlight/lcd-backlight/brightness");
}

helpers::Error BrightnessController::SetBrightness(int level) const {
  const halDevicefile::DeviceFile file(BrightnessPath);
  return helpers::Wrap(file.WriteInt(level), "set lcd brightness");
}

LCD::LCD(dbg::Logger& logger, const configer& config, LCDOptions options)
    : logger_(logger),
      config_(config),
      brightness_{std::move(options.brightnessPath)},
      device_(std::move(options.device)),
      clock_(options.clock),
      snapshotDir_(std::move(options.snapshotDir)) {
  // Only created here; the first draw opens it.
  if (!device_) {
    device_ = std::make_unique<DefaultFramebuffer>();
  }
}

helpers::Error LCD::draw(const Image& image) {
  auto fb = device_->Open();
  if (!fb) {
    return fb.error();
  }
  DrawImage(*fb, image);
  return {};
}

std::optional<Encoded> LCD::UpdateLCD(const Image* image, bool wantPNG) {
  if (image == nullptr) {
    logger_.Error("UpdateLCD() called with a nil image");
    return std::nullopt;
  }
  // Checked before drawing, so neither the framebuffer nor the encoders see an unusable image.
  if (auto err = CheckImage(*image)) {
    logger_.Error("UpdateLCD() called with an unusable image:", err);
    return std::nullopt;
  }
  if (auto err = draw(*image)) {
    logger_.Error(err);
  }

  // Read at each call, so a configuration change applies from the next update.
  const tpconfig::DebugConfig debug = config_.DebugSettings();
  const std::string name =
      debug.SaveLcdWithTime
          ? fmt::format("{} {}", kSnapshotName, helpers::FormatLocal(clock_.Now(), "15-04-05.00"))
          : std::string(kSnapshotName);

  std::optional<Encoded> result;
  // One PNG serves both the return value and the file.
  if (wantPNG || debug.SaveLcdToPNG) {
    auto png = EncodePNG(*image);
    if (!png) {
      logger_.Error("Could not convert LCD image to png:", png.error());
    } else {
      if (debug.SaveLcdToPNG) {
        writeSnapshot(name + ".png", *png);
      }
      result = std::move(*png);
    }
  }
  if (debug.SaveLcdToJPG) {
    auto jpg = EncodeJPEG(*image, kJPEGQuality);
    if (!jpg) {
      logger_.Error("Could not convert LCD image to jpg:", jpg.error());
    } else {
      writeSnapshot(name + ".jpg", *jpg);
      // Replaces the PNG as the result, so the JPEG wins when both are made; a failed JPEG leaves
      // the PNG.
      result = std::move(*jpg);
    }
  }
  // The BMP is only written, never returned.
  if (debug.SaveLcdToBMP) {
    auto bmp = EncodeBMP(*image);
    if (!bmp) {
      logger_.Error("Could not convert LCD image to bmp:", bmp.error());
    } else {
      writeSnapshot(name + ".bmp", *bmp);
    }
  }
  return result;
}

void LCD::writeSnapshot(const std::string& name, const Encoded& data) {
  const std::string path = snapshotDir_.empty() ? name : snapshotDir_ + "/" + name;
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) {
    logger_.Error("Could not create file:", helpers::PathError("open", path, errno));
    return;
  }
  // A short or failed write is not reported: a snapshot is a debugging aid.
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.Get(), p, left);
    // Interrupted writes are retried; an error or a zero-byte write ends the loop and the rest is
    // dropped.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // A close error still reaches the log, as a warning.
  if (const int err = fd.Close(); err != 0) {
    logger_.Warning("Could not close file:", helpers::PathError("close", path, err));
  }
}

}  // namespace halLCD
