/*
 * Connects the FileLayer interface to the real file system: directory checks use stat and writes
 * use halDevicefile::DeviceFile, all through one shared static instance.
 */
#include "cmd/ampwell/indication/hal/halPWM/files.hpp"

#include <sys/stat.h>

#include "internal/hal/halDevicefile/halDevicefile.hpp"

namespace ampwellPWM {

namespace {

class systemFiles final : public FileLayer {
 public:
  bool IsDir(const std::string& path) const override {
    struct stat st {};
    // A path that stat cannot read counts as no directory, and so does a path that is a regular
    // file.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  helpers::Error WriteFile(const std::string& path, std::string_view text) override {
    return halDevicefile::DeviceFile(path).WriteStr(text);
  }
};

}  // namespace

FileLayer& SystemFiles() {
  static systemFiles files;
  return files;
}

}  // namespace ampwellPWM
