// The file operations of the LED's PWM channel, behind an interface so that the play logic
// can be driven against a recording fake.
#pragma once

#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace ampwellPWM {

class FileLayer {
 public:
  virtual ~FileLayer() = default;
  // Whether the path names an existing directory.
  virtual bool IsDir(const std::string& path) const = 0;
  // Replaces the content of an existing file with the text (no line end added). A missing
  // file is an error: attribute files belong to the kernel and are never created.
  virtual helpers::Error WriteFile(const std::string& path, std::string_view text) = 0;
};

// The real file system (halDevicefile::DeviceFile for the writes). Stateless; shared.
FileLayer& SystemFiles();

}  // namespace ampwellPWM
