// One sysfs-style attribute file, read or written whole as trimmed text or as a decimal
// integer. Every operation opens and closes the file anew.
//
// Attribute files belong to the kernel: a missing one is an error, never created here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace halDevicefile {

class DeviceFile {
 public:
  DeviceFile() = default;
  explicit DeviceFile(std::string path) : path_(std::move(path)) {}

  // The content without white space at either end. Error: error reading "<path>": <cause>
  helpers::Result<std::string> ReadStr() const;
  // ReadStr parsed as an optionally signed decimal integer.
  // Error: error parsing int from "<path>": <cause> (a read error is passed on as it is)
  helpers::Result<std::int64_t> ReadInt() const;
  // Replaces the content with the text (no line end added). Errors:
  //   error creating "<path>": <cause>   (opening)
  //   error writing "<path>": <cause>
  helpers::Error WriteStr(std::string_view text) const;
  helpers::Error WriteInt(std::int64_t value) const;

  const std::string& Filename() const { return path_; }

 private:
  std::string path_;
};

}  // namespace halDevicefile
