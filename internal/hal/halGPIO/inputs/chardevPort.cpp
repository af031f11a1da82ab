/*
 * Drives one GPIO chip through the kernel's v2 character-device interface. Open checks the device
 * and builds the port, and the constructor starts a reader thread. AddPin requests one line per
 * call, stores its descriptor and handler in pins_ under m_, then wakes the reader so it rebuilds
 * its poll set from pins_. The reader turns the edge events read from each line request into
 * Events for that line's handler. Close stops and joins the reader before it releases the line
 * requests and the chip, so the reader never polls a closed descriptor.
 */
#include "internal/hal/halGPIO/inputs/chardevPort.hpp"

#include <fcntl.h>
#include <linux/gpio.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "vorrel/helpers/osError.hpp"

namespace inputs {
helpers::Result<std::shared_ptr<ChardevPort>> ChardevPort::Open(int chip, std::string_view consumer,
                                                                const std::string& path,
                                                                platform::Clock& clock) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) {
    return helpers::Fail(ChipOpenError(helpers::PathError("open", path, errno)));
  }
  // Only a GPIO chip answers the chip-information request.
  gpiochip_info info{};
  if (::ioctl(fd.Get(), GPIO_GET_CHIPINFO_IOCTL, &info) < 0) {
    return helpers::Fail(ChipOpenError(helpers::PathError("ioctl", path, errno)));
  }
  auto wake = platform::WakeFd::Create();
  if (!wake) {
    return helpers::Fail(ChipOpenError(wake.error()));
  }
  return std::shared_ptr<ChardevPort>(
      new ChardevPort(chip, std::string(consumer), std::move(fd), std::move(*wake), clock));
}

ChardevPort::ChardevPort(int chip, std::string consumer, platform::UniqueFd chipFd,
                         platform::WakeFd wake, platform::Clock& clock)
    : chip_(chip),
      consumer_(std::move(consumer)),
      clock_(clock),
      chipFd_(std::move(chipFd)),
      wake_(std::move(wake)) {
  // Started last in the body, after every field is set, since run reads wake_, pins_ and clock_ at
  // once.
  reader_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ChardevPort::~ChardevPort() {
  Close();
}

helpers::Error ChardevPort::AddPin(int line, buttons::ID id, Handler handler) {
  {
    std::lock_guard lock(m_);
    if (closed_) {
      return helpers::Wrap(helpers::Error::New(helpers::ErrnoText(EBADF)),
                           "error initializing line");
    }
    gpio_v2_line_request req{};
    req.offsets[0] = static_cast<std::uint32_t>(line);
    req.num_lines = 1;
    // The label is cut to leave room for the terminating zero; req was zeroed, so the byte after
    // the copied label is already zero.
    const std::size_t n = std::min(consumer_.size(), sizeof(req.consumer) - 1);
    std::memcpy(req.consumer, consumer_.data(), n);
    req.config.flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP |
                       GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
    req.config.num_attrs = 1;
    req.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
    req.config.attrs[0].attr.debounce_period_us = kDebounceMicroseconds;
    req.config.attrs[0].mask = 1;  // the request's only line
    if (line < 0 || ::ioctl(chipFd_.Get(), GPIO_V2_GET_LINE_IOCTL, &req) < 0) {
      const int e = line < 0 ? EINVAL : errno;
      return helpers::Wrap(helpers::Error::New(helpers::ErrnoText(e)), "error initializing line");
    }
    // Owns the new descriptor from here, and makes it non-blocking so the reader's read returns
    // instead of waiting when no event is queued.
    platform::UniqueFd request(req.fd);
    ::fcntl(request.Get(), F_SETFL, ::fcntl(request.Get(), F_GETFL) | O_NONBLOCK);
    auto [it, added] =
        pins_.try_emplace(line, requestedLine{std::move(request), id, std::move(handler)});
    if (!added) {
      // The kernel refuses a line twice; keep the first request if it ever did not (the
      // second closes as `request` goes).
      return helpers::Wrap(helpers::Error::New(helpers::ErrnoText(EBUSY)),
                           "error initializing line");
    }
    // The reader is blocked in poll on its old set; waking it makes it reload pins_ and include
    // the new line.
    wake();
  }
  return {};
}

PinLevel ChardevPort::ReadPin(int line) {
  std::lock_guard lock(m_);
  auto it = pins_.find(line);
  if (it == pins_.end()) {
    return {2, helpers::Errorf("pin {} has not been added to port {}", line, chip_)};
  }
  gpio_v2_line_values values{};
  // Bit 0 selects the request's only line, and the same bit of bits holds its level.
  values.mask = 1;
  if (::ioctl(it->second.fd.Get(), GPIO_V2_LINE_GET_VALUES_IOCTL, &values) < 0) {
    return {2, helpers::Wrap(helpers::Error::New(helpers::ErrnoText(errno)), "error reading pin")};
  }
  return {(values.bits & 1) != 0 ? 1 : 0, {}};
}

void ChardevPort::Close() {
  {
    std::lock_guard lock(m_);
    if (closed_) {
      return;
    }
    closed_ = true;
  }
  // Stop is requested before the wake so the reader sees its stop token when poll returns.
  reader_.request_stop();
  wake();
  if (reader_.joinable()) {
    reader_.join();
  }
  // Released only after the join, as the reader polls these descriptors without holding m_.
  std::lock_guard lock(m_);
  pins_.clear();  // closes the line requests
  chipFd_.Reset();
  wake_.reset();
}

// Called with m_ held or by Close before the descriptors are closed.
void ChardevPort::wake() {
  if (wake_) {
    wake_->Wake();
  }
}

void ChardevPort::run(std::stop_token stop) {
  // What the reader needs of each line request; the descriptors stay owned by pins_, which
  // Close empties only after this thread has ended.
  struct polledLine {
    buttons::ID id;
    Handler handler;
  };
  std::vector<polledLine> lines;
  std::vector<pollfd> fds;
  bool reload = true;
  while (!stop.stop_requested()) {
    if (reload) {
      std::lock_guard lock(m_);
      lines.clear();
      // Slot 0 is always the wake descriptor; slot i+1 polls the line whose handler is lines[i].
      fds.assign(1, pollfd{wake_->Fd(), POLLIN, 0});
      for (const auto& [offset, l] : pins_) {
        lines.push_back(polledLine{l.id, l.handler});
        fds.push_back(pollfd{l.fd.Get(), POLLIN, 0});
      }
      reload = false;
    }
    // Waits without a timeout; only an edge, a broken request or the wake ends the wait.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (fds[0].revents != 0) {
      wake_->Drain();
      // Edges pending on line requests are not read this round; they stay queued in the kernel,
      // and poll reports them again after the reload.
      reload = true;
      continue;
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) {
        if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
          fds[i].fd = -1;  // a broken request is left out rather than polled in a loop
        }
        continue;
      }
      const polledLine& l = lines[i - 1];
      gpio_v2_line_event events[16];
      // Reads up to 16 queued events in one call; a failed or empty read skips the line until the
      // next poll.
      const ssize_t n = ::read(fds[i].fd, events, sizeof events);
      if (n <= 0) {
        continue;
      }
      // The kernel returns whole events, so for example n equal to three event sizes gives count
      // 3.
      const std::size_t count = static_cast<std::size_t>(n) / sizeof(gpio_v2_line_event);
      for (std::size_t k = 0; k < count; ++k) {
        Direction d;
        if (events[k].id == GPIO_V2_LINE_EVENT_RISING_EDGE) {
          d = Direction::Rising;
        } else if (events[k].id == GPIO_V2_LINE_EVENT_FALLING_EDGE) {
          d = Direction::Falling;
        } else {
          continue;
        }
        if (l.handler) {
          // Called on the reader thread with m_ not held; the time is taken when the handler runs,
          // not from the kernel's event timestamp.
          l.handler(Event{d, l.id, clock_.Now()});
        }
      }
    }
  }
}

}  // namespace inputs
