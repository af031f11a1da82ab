#include "cmd/ostlune/ostluneResultFile/ostluneResultFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "vorrel/helpers/saturating.hpp"

namespace ostluneResultFile {

std::string ResultFileName(std::string_view name, std::string_view serial) {
  const std::size_t dot = name.rfind('.');
  std::string out;
  if (dot == std::string_view::npos) {
    out.append(name).append("_").append(serial);
    return out;
  }
  out.append(name.substr(0, dot)).append("_").append(serial).append(name.substr(dot));
  return out;
}

std::string CleanOutOldFiles(float batteryVoltage, const Options& options) {
  const serialnum::SerialNumber serials(nullptr, options.serials);
  const std::string file = ResultFileName(options.resultFile, serials.Box());

  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    return "";
  }
  const platform::Clock& clock =
      options.clock != nullptr ? *options.clock : platform::DefaultClock();
  // Any stamp the file system holds, clamped to what helpers::Time can; compared without
  // subtracting it from now, which a stamp far in the past would overflow.
  const helpers::Time changed =
      helpers::SaturatingAdd(helpers::Time{std::chrono::nanoseconds{st.st_ctim.tv_nsec}},
                             std::chrono::seconds{st.st_ctim.tv_sec});
  const bool old = changed < helpers::SaturatingSub(clock.Now(), kMaxAge);
  if (!(batteryVoltage < kMinBatteryVoltage) && !old) {
    return "";
  }
  ::unlink(file.c_str());  // a failure leaves the file for the next start
  return "Deleting old Battery Calibration results file: " + file;
}

}  // namespace ostluneResultFile
