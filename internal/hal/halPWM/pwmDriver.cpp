#include "internal/hal/halPWM/pwmDriver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "vorrel/helpers/files.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"

namespace halPWM {

namespace {

// The period is a short number; anything longer is not read.
constexpr std::size_t kMaxPeriodText = 32;

// Below this the buzzer does not sound; lower frequencies are played at it.
constexpr unsigned kMinFrequencyHz = 40;

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Replaces the content of an existing file with the value as a decimal line.
helpers::Error writeValue(const std::string& path, std::int64_t value) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    return helpers::PathError("open", path, errno);
  }
  const std::string text = fmt::format("{}\n", value);
  std::string_view rest = text;
  helpers::Error err;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      err = helpers::PathError("write", path, errno);
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);  // a close error of an attribute file is not reported
  return err;
}

}  // namespace

pwmDriver::pwmDriver(std::string sysDir, tphalpwm::PWMChannel channel)
    : sysDir_(std::move(sysDir)), channel_(channel) {
}

std::string pwmDriver::attribute(const char* name) const {
  return fmt::format("{}/pwm{}/{}", sysDir_, static_cast<int>(channel_), name);
}

helpers::Error pwmDriver::ready() {
  const std::string exportFile = sysDir_ + "/export";
  (void)::chmod(exportFile.c_str(), 0600);
  return writeValue(exportFile, static_cast<int>(channel_));
}

helpers::Error pwmDriver::setFrequency(unsigned hz) {
  (void)setDutyCycle(0);
  const std::int64_t period = kNanosecondsPerSecond / std::max(hz, kMinFrequencyHz);
  return writeValue(attribute("period"), period);
}

helpers::Error pwmDriver::setDutyCycle(unsigned percent) {
  auto period = readPeriod();
  if (!period) {
    return period.error();
  }
  const double duty = static_cast<double>(*period) * percent / 100;
  // The period comes from a file: keep the conversion defined whatever it holds.
  if (!(duty > -9.2e18 && duty < 9.2e18)) {
    return helpers::Errorf("duty cycle of {}% of period {} is out of range", percent, *period);
  }
  return writeValue(attribute("duty_cycle"), static_cast<std::int64_t>(duty));
}

helpers::Error pwmDriver::on() {
  if (enabled_) {
    return {};
  }
  if (auto err = writeValue(attribute("enable"), 1)) {
    return err;
  }
  enabled_ = true;
  return {};
}

helpers::Error pwmDriver::off() {
  if (!enabled_) {
    return {};
  }
  if (auto err = writeValue(attribute("enable"), 0)) {
    return err;
  }
  enabled_ = false;
  return {};
}

helpers::Result<std::int64_t> pwmDriver::readPeriod() const {
  const std::string path = attribute("period");
  auto text = helpers::ReadFile(path, kMaxPeriodText);
  if (!text) {
    return helpers::Fail(text.error());
  }
  auto value = helpers::Atoi(helpers::TrimSpace(*text));
  if (!value) {
    return helpers::Fail(helpers::Wrapf(value.error(), "reading {}", path));
  }
  return *value;
}

}  // namespace halPWM
