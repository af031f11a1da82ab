// Taking a station file from the USB stick: the main loop's step.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "internal/wifi/wifi.hpp"
#include "internal/wifi/wpaconf/configFile.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "vorrel/helpers/text.hpp"

namespace wifi {

namespace {

// Between the two looks at a file that tell whether it is still being written.
constexpr std::chrono::milliseconds kStillWritingLook{100};

// What changes while a file is being written: its size and modification time (or the
// error of looking at it). The link itself, should the name be one.
struct fileLook {
  int err = 0;
  off_t size = 0;
  timespec modTime{};

  friend bool operator==(const fileLook& a, const fileLook& b) {
    return a.err == b.err && a.size == b.size && a.modTime.tv_sec == b.modTime.tv_sec &&
           a.modTime.tv_nsec == b.modTime.tv_nsec;
  }
};

fileLook lookAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return {errno, 0, {}};
  }
  return {0, st.st_size, st.st_mtim};
}

}  // namespace

void Wifi::Update() {
  importFromUSB();
}

void Wifi::importFromUSB() {
  const common::FileWatchResult check = watch_.Check();
  if (check.Err || !check.Event || common::Has(check.Event->Op, common::FileOp::Remove)) {
    return;
  }
  const std::string& path = check.Event->Name;
  if (std::filesystem::path(path).filename() != kUSBStationFileName) {
    return;
  }
  // A file still being written is left alone: the write that changed it brings another
  // event once it has ended.
  const fileLook first = lookAt(path);
  clock_->SleepFor(kStillWritingLook);
  if (lookAt(path) != first) {
    logger_.Info("USB station file still being written, left for its next change:",
                 helpers::Quote(path));
    return;
  }
  // Read whole (no link followed, a bounded regular file) before the station file is touched.
  auto text = wpaconf::ReadStationFile(path);
  if (!text) {
    logger_.Error("Failed to get wpa config file due to", text.error());
    return;
  }
  // wpa_supplicant refuses a whole file for one bad network block: an empty, cut-off or
  // wrong file would leave the unit without a usable network. The reason names the line and
  // the rule, never a value.
  if (helpers::Error err = wpaconf::CheckStationFile(*text)) {
    logger_.Error("Failed to get wpa config file due to", helpers::Wrapf(err, "read {}", path));
    return;
  }
  std::lock_guard lock(fileMutex_);
  if (helpers::Error err = updateWifiConfig(*text, true)) {
    logger_.Error("Failed to update wpa config file due to", err);
  }
}

}  // namespace wifi
