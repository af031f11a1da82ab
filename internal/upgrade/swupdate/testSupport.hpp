// Test support of the progress client, also used by the upgrade manager's tests: the
// encoding of a progress message at its offsets, and the installer's side of the progress
// socket.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "internal/upgrade/swupdate/progressMsg.hpp"

namespace swupdate::testing {

// The fields of a message to encode; the texts are copied into their fields as they are
// (cut at the field's size, not terminated when they fill it).
struct Fields {
  std::uint32_t magic = 0;
  std::uint32_t status = 0;
  std::uint32_t downloadPercent = 0;
  std::uint64_t downloadBytes = 0;
  std::uint32_t numSteps = 0;
  std::uint32_t curStepIndex = 0;
  std::uint32_t curStepPercent = 0;
  std::string imageName{};
  std::string handlerName{};
  std::uint32_t sourceType = 0;
  std::string information{};
  // InformationLen; none: the size of `information`.
  std::optional<std::uint32_t> informationLen{};
};

inline void PutLE(std::string& b, std::size_t at, std::uint64_t v, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  }
}

inline void PutText(std::string& b, std::size_t at, std::string_view text, std::size_t size) {
  const std::size_t n = std::min(text.size(), size);
  std::memcpy(b.data() + at, text.data(), n);
}

// The 2416 bytes of a message, numbers little-endian at the installer's offsets.
inline std::string Encode(const Fields& f) {
  std::string b(kMessageSize, '\0');
  PutLE(b, 0, f.magic, 4);
  PutLE(b, 4, f.status, 4);
  PutLE(b, 8, f.downloadPercent, 4);
  PutLE(b, 16, f.downloadBytes, 8);
  PutLE(b, 24, f.numSteps, 4);
  PutLE(b, 28, f.curStepIndex, 4);
  PutLE(b, 32, f.curStepPercent, 4);
  PutText(b, 36, f.imageName, 256);
  PutText(b, 292, f.handlerName, 64);
  PutLE(b, 356, f.sourceType, 4);
  PutLE(b, 360, f.informationLen.value_or(static_cast<std::uint32_t>(f.information.size())), 4);
  PutText(b, 364, f.information, 2048);
  return b;
}

// Polls `done` every millisecond for at most `limit`; true once it holds.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The installer's end of the progress socket: listens at a path, accepts the client and
// sends it bytes. `backlog` is listen's: with 0, one connection that is not accepted fills
// the queue.
class ProgressServer {
 public:
  explicit ProgressServer(std::string path, int backlog = 4) : path_(std::move(path)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.data(), std::min(path_.size(), sizeof addr.sun_path - 1));
    listener_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_.Get(), backlog) != 0) {
      listener_.Reset();
    }
  }
  ~ProgressServer() { Close(); }

  bool Listening() const { return listener_.Valid(); }

  // The next client, or none when none connects within the limit.
  platform::UniqueFd Accept(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    pollfd p{listener_.Get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) {
      return {};
    }
    return platform::UniqueFd(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  }

  // Stops listening and removes the socket file.
  void Close() {
    if (listener_) {
      listener_.Reset();
      ::unlink(path_.c_str());
    }
  }

 private:
  std::string path_;
  platform::UniqueFd listener_;
};

// A connection to the socket at path (never waiting for a place in its queue); none when
// it cannot be made.
inline platform::UniqueFd Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    fd.Reset();
  }
  return fd;
}

// Sends all the bytes (without SIGPIPE); false when the client has gone.
inline bool Send(const platform::UniqueFd& conn, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(conn.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// True when the client has closed its end (the next read sees the end of the stream).
inline bool ClientClosed(const platform::UniqueFd& conn,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  pollfd p{conn.Get(), POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) {
    return false;
  }
  char c;
  return ::recv(conn.Get(), &c, 1, MSG_DONTWAIT) == 0;
}

}  // namespace swupdate::testing
