// The file an export is written to: buffered, kept under a temporary name in the same folder
// while it is written, and given its final name only once it is whole on the stick.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/dataControl/exportFiles.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/errors.hpp"

namespace dataControl {

// The full path of an export file: the folder joined with
// "Kestle_" + serial + "_" + now in local time as "20060102-1504" + extension.
std::string exportFilePath(const exportFileContext& ctx, std::string_view extension);

// The temporary name of an export file while it is written: the same folder, the name with
// a "." in front and ".tmp" behind (".Kestle_S1_20240501-1015.csv.tmp"), so it never matches
// the clean-up pattern of the exports and is hidden from a casual listing.
std::string temporaryExportPath(const std::string& finalPath);

class exportTarget {
 public:
  // Nothing is opened yet. The logger may be null.
  exportTarget(std::string finalPath, std::size_t bufferSize, dbg::Logger* logger);
  // Removes the temporary file unless Commit succeeded.
  ~exportTarget();
  exportTarget(const exportTarget&) = delete;
  exportTarget& operator=(const exportTarget&) = delete;

  // Creates the temporary file anew, permissions 0666 before the process's mask; an entry
  // already at its name (a FIFO or a link included) is removed first, never opened.
  // Error: "open <temporary path>: <cause>" (a folder at the name: "file exists").
  helpers::Error Open();

  // Buffers the bytes, writing the buffer out whenever it is full. The first failure
  // ("write <temporary path>: <cause>") is kept and given again by every later call.
  helpers::Error Write(std::string_view bytes);

  // Writes out the buffer, syncs the file to the device, closes it and renames it to its
  // final name, checking each step ("write|fsync|close <path>: <cause>",
  // "rename <temporary path> <final path>: <cause>"). On any failure the temporary file is
  // removed and no file is left under the final name by this export.
  helpers::Error Commit();

  const std::string& FinalPath() const { return finalPath_; }
  const std::string& TemporaryPath() const { return tempPath_; }

 private:
  helpers::Error flushBuffer();
  helpers::Error writeAll(std::string_view bytes);
  void discard();

  std::string finalPath_;
  std::string tempPath_;
  std::size_t bufferSize_;
  dbg::Logger* logger_;
  std::string buf_;
  platform::UniqueFd fd_;  // the temporary file while it is written
  bool created_ = false;   // the temporary file exists and is ours to remove
  helpers::Error err_{};   // the first write failure
};

}  // namespace dataControl
