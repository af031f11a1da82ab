// The LCD: puts the rendered screen image on the 240x320 panel, writes debug snapshots of it
// and sets the backlight.
//
// Not synchronised: one caller at a time (the display serialises its callers).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halLCD/bgr565.hpp"
#include "internal/hal/halLCD/encode.hpp"
#include "internal/hal/halLCD/framebuffer.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halLCD {

// The backlight's brightness attribute on the board.
std::string DefaultBrightnessPath();

// Writes the backlight level. Used on its own by the charging program.
struct BrightnessController {
  std::string BrightnessPath;

  // Writes the level as decimal text without a line end. The attribute file must exist
  // (it is the kernel's; it is never created). No range check: the panel takes 0-255.
  // Error: "set lcd brightness: <cause>".
  helpers::Error SetBrightness(int level) const;
};

// What the LCD reads from the configuration: the Debug section, at every update.
class configer {
 public:
  virtual ~configer() = default;
  virtual tpconfig::DebugConfig DebugSettings() const = 0;
};

// Binds any provider with a DebugSettings() method (the configuration) to configer.
template <typename C>
class ConfigerFor final : public configer {
 public:
  explicit ConfigerFor(const C& c) : c_(c) {}
  tpconfig::DebugConfig DebugSettings() const override { return c_.DebugSettings(); }

 private:
  const C& c_;
};

// The snapshot file names: "LCDImage" + ".png" / ".jpg" / ".bmp".
inline constexpr const char* kSnapshotName = "LCDImage";
// JPEG snapshots are written at this quality.
inline constexpr int kJPEGQuality = 90;

// Where the LCD's parts are; every member has the board's default.
struct LCDOptions {
  std::string brightnessPath = DefaultBrightnessPath();
  // Null: a DefaultFramebuffer on DefaultFramebufferPath().
  std::unique_ptr<FramebufferDevice> device{};
  // The wall clock for the snapshot time.
  const platform::Clock& clock = platform::DefaultClock();
  // Where snapshot files go; empty: the working directory.
  std::string snapshotDir{};
};

class LCD {
 public:
  LCD(dbg::Logger& logger, const configer& config, LCDOptions options = {});
  LCD(const LCD&) = delete;
  LCD& operator=(const LCD&) = delete;

  // Draws the image centred into the framebuffer, opening it first if it is not open yet
  // (a failure is logged at ERROR and retried at the next update; the snapshots are made
  // all the same). Then, by the Debug settings read now:
  //  - PNG when wantPNG or SaveLcdToPNG (SaveLcdToPNG: written to <name>.png),
  //  - JPEG, quality 90, when SaveLcdToJPG (written to <name>.jpg),
  //  - BMP when SaveLcdToBMP (written to <name>.bmp),
  // <name> being "LCDImage", with SaveLcdWithTime followed by a blank and the local time
  // "15-04-05.00". Files are replaced, created with mode 0644 (less the umask).
  // Returns the JPEG when one was made, else the PNG, else nothing. A null or unusable
  // image is logged at ERROR and nothing is returned. Encoding and file failures are
  // logged, never returned.
  std::optional<Encoded> UpdateLCD(const Image* image, bool wantPNG);

  helpers::Error SetBrightness(int level) const { return brightness_.SetBrightness(level); }

  // The framebuffer stays mapped for the life of the process: nothing to do.
  void Close() {}

 private:
  helpers::Error draw(const Image& image);
  void writeSnapshot(const std::string& name, const Encoded& data);

  dbg::Logger& logger_;
  const configer& config_;
  BrightnessController brightness_;
  std::unique_ptr<FramebufferDevice> device_;
  const platform::Clock& clock_;
  std::string snapshotDir_;
};

}  // namespace halLCD
