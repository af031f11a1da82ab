#include "cmd/ampwell/charger/i2c.hpp"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/osError.hpp"

namespace charger {

namespace {

constexpr std::uint8_t kMaxAddress = 0x7f;

// Writes the whole buffer; false with errno set on failure. A short write of an I2C device
// is a failed transaction, so it is reported as EIO.
bool writeAll(int fd, const void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return false;
    }
    if (static_cast<std::size_t>(n) != size) {
      errno = EIO;
      return false;
    }
    return true;
  }
}

helpers::Error checkAddress(std::uint8_t address) {
  if (address > kMaxAddress) {
    return helpers::Errorf("invalid 7-bit I2C address 0x{:02x}", address);
  }
  return {};
}

// The file descriptor shared by both kinds of bus.
class fdBus : public Bus {
 public:
  fdBus(platform::UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  helpers::Error Close() override {
    if (const int err = fd_.Close(); err != 0) {
      return helpers::PathError("close", path_, err);
    }
    return {};
  }

  helpers::Error Write(std::uint8_t address, std::span<const std::uint8_t> bytes) final {
    if (auto err = checkAddress(address)) {
      return err;
    }
    if (!fd_) {
      return helpers::Errorf("I2C bus {} is closed", path_);
    }
    return send(address, bytes);
  }

 protected:
  // Writes to the open bus, the address already checked.
  virtual helpers::Error send(std::uint8_t address, std::span<const std::uint8_t> bytes) = 0;

  platform::UniqueFd fd_;  // none once closed
  std::string path_;
};

// The kernel's I2C character device.
class deviceBus final : public fdBus {
 public:
  using fdBus::fdBus;

 private:
  helpers::Error send(std::uint8_t address, std::span<const std::uint8_t> bytes) override {
    if (address != current_) {
      if (::ioctl(fd_.Get(), I2C_SLAVE, static_cast<unsigned long>(address)) < 0) {
        return helpers::Errorf("selecting I2C address 0x{:02x} on {}: {}", address, path_,
                               helpers::ErrnoText(errno));
      }
      current_ = address;
    }
    if (!writeAll(fd_.Get(), bytes.data(), bytes.size())) {
      return helpers::PathError("write", path_, errno);
    }
    return {};
  }

  int current_ = -1;  // the address selected last
};

// A regular file standing in for the bus: one line per write.
class fileBus final : public fdBus {
 public:
  using fdBus::fdBus;

 private:
  helpers::Error send(std::uint8_t address, std::span<const std::uint8_t> bytes) override {
    std::string line = fmt::format("{:02x}", address);
    for (const std::uint8_t b : bytes) {
      line += fmt::format(" {:02x}", b);
    }
    line += '\n';
    // One write per line, so that a reader never sees half a line.
    if (!writeAll(fd_.Get(), line.data(), line.size())) {
      return helpers::PathError("write", path_, errno);
    }
    return {};
  }
};

}  // namespace

helpers::Result<std::unique_ptr<Bus>> OpenBusPath(const std::string& path) {
  struct stat st {};
  const bool regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // The stand-in file is appended to and never created: a missing path is an error either way.
  const int flags = regular ? (O_WRONLY | O_APPEND | O_CLOEXEC) : (O_RDWR | O_CLOEXEC);
  platform::UniqueFd fd(::open(path.c_str(), flags));
  if (!fd) {
    return helpers::Fail(helpers::PathError("open", path, errno));
  }
  if (regular) {
    return std::unique_ptr<Bus>(std::make_unique<fileBus>(std::move(fd), path));
  }
  return std::unique_ptr<Bus>(std::make_unique<deviceBus>(std::move(fd), path));
}

helpers::Result<std::unique_ptr<Bus>> DeviceOpener::open(std::string_view name) {
  if (name != kChargerBus) {
    return helpers::Fail(helpers::Errorf("unknown I2C bus \"{}\"", name));
  }
  return OpenBusPath(i2c3Path_);
}

}  // namespace charger
