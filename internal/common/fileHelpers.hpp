// File-system helpers: existence tests and disk-usage figures. A path holding a NUL byte
// names nothing here: it neither exists nor has figures.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// True when the path exists (following symbolic links) and is not a directory.
bool FileExists(const std::string& path);
// True when the path exists (following symbolic links) and is a directory.
bool DirExists(const std::string& path);

// The figures of one file system, in bytes.
struct DiskUsage {
  std::uint64_t Total = 0;      // size of the file system
  std::uint64_t Used = 0;       // Total - Free
  std::uint64_t Free = 0;       // free space, including the administrator's reserve
  std::uint64_t Available = 0;  // free space open to ordinary users

  // Fills the figures from the file system that holds the path; all four are 0 when it
  // cannot be queried.
  void Init(const std::string& path);

  friend bool operator==(const DiskUsage&, const DiskUsage&) = default;
};

}  // namespace common
