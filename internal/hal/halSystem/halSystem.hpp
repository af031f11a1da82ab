// The system side of a factory reset: the writable overlay of the system configuration
// directory is thrown away, so the next boot starts from the read-only defaults.
#pragma once

#include <string>
#include <utility>

#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halSystem {

// The upper (writable) layer of the overlay mounted on the system configuration directory.
inline constexpr const char* kOverlayDir = "/mnt/user/overlay-etc/upper";

class HalSystem {
 public:
  struct ResetResult {
    bool reset = false;  // the overlay was there and has been removed
    helpers::Error err;
  };

  explicit HalSystem(std::string overlayDir = platform::DevicePath(kOverlayDir))
      : overlayDir_(std::move(overlayDir)) {}

  // Removes the overlay directory with everything below it. Symbolic links inside it are
  // removed themselves; what they point to is left alone. Without the directory nothing
  // happens and the result is {false, no error}; a failed removal gives {false, the error}.
  // The change takes effect at the next boot.
  ResetResult SystemConfigReset() const;

  const std::string& OverlayDir() const { return overlayDir_; }

 private:
  std::string overlayDir_;
};

}  // namespace halSystem
