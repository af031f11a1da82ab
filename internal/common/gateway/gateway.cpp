/*
 * Finds the IPv4 default gateway in a Linux-style route table file. It reads the whole file,
 * splits it into lines, skips the header row and takes the first row whose destination column is
 * zero. That row's gateway column, hex in the kernel's byte order, becomes the four octets. An
 * open or read failure, an empty file, a row with fewer than 11 tab-separated fields, unparsable
 * hex, or the lack of a default row each return an error instead.
 */
#include "internal/common/gateway/gateway.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace gateway {

namespace {

// A row needs at least 11 tab-separated fields. The destination is the second field and the
// gateway the third.
constexpr std::size_t kRouteColumns = 11;
constexpr std::size_t kDestinationColumn = 1;
constexpr std::size_t kGatewayColumn = 2;

// The whole file; nullopt with `failedOpen` telling which step failed.
std::optional<std::string> readFile(const std::string& path, bool& failedOpen) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    failedOpen = true;
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    // A read interrupted by a signal (EINTR) is retried, and a read of 0 bytes marks the end of
    // the file.
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Setting the flag to false tells the caller that the file opened but could not be read,
      // which gives "Can't read" instead of "Can't access".
      failedOpen = false;
      return std::nullopt;
    }
  }
  return text;
}

// The file's lines: split at "\n", a "\r" before it dropped, no empty line after a final
// newline.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    // "a\r\nb\n" gives "a" and "b". An empty line between two others is kept, and it then fails
    // the caller's 11-field check.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    out.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return out;
}

}  // namespace

helpers::Result<IPv4> discoverGatewayOSSpecific(const std::string& routeFile) {
  bool failedOpen = false;
  const std::optional<std::string> text = readFile(routeFile, failedOpen);
  if (!text) {
    return helpers::Fail(failedOpen ? helpers::Errorf("Can't access {}", routeFile)
                                    : helpers::Errorf("Can't read {}", routeFile));
  }
  const std::vector<std::string_view> rows = lines(*text);
  if (rows.empty()) {
    return helpers::Fail(helpers::Error::New("Invalid linux route file"));
  }

  std::optional<std::vector<std::string_view>> defaultRoute;
  // The loop starts at 1 to skip the header row and stops at the first default route. Every row
  // before it must be well formed, but rows after it are never checked.
  for (std::size_t i = 1; i < rows.size() && !defaultRoute; ++i) {
    const std::string_view row = rows[i];
    std::vector<std::string_view> columns = helpers::Split(row, "\t");
    if (columns.size() < kRouteColumns) {
      return helpers::Fail(
          helpers::Errorf("invalid row '{}' in route file: doesn't have 11 fields", row));
    }
    // The "0x" prefix is added so that ParseInt, given base 0, reads the column as hexadecimal.
    const std::string destinationHex = "0x" + std::string(columns[kDestinationColumn]);
    const auto destination = helpers::ParseInt(destinationHex, 0, 64);
    if (!destination) {
      return helpers::Fail(helpers::Wrapf(destination.error(),
                                          "parsing destination field hex '{}' in row '{}'",
                                          destinationHex, row));
    }
    if (*destination == 0) {
      defaultRoute = std::move(columns);
    }
  }
  if (!defaultRoute) {
    return helpers::Fail(helpers::Error::New("interface with default destination not found"));
  }

  const std::string gatewayHex = "0x" + std::string((*defaultRoute)[kGatewayColumn]);
  const auto address = helpers::ParseInt(gatewayHex, 0, 64);
  if (!address) {
    return helpers::Fail(helpers::Wrapf(
        address.error(), "parsing default interface address field hex '{}'", gatewayHex));
  }
  // The kernel writes the address in its own byte order: least significant byte first.
  const auto value = static_cast<std::uint32_t>(*address);
  // For example, the field "0101A8C0" gives 0x0101A8C0, whose bytes from least to most significant
  // are C0, A8, 01 and 01, so the result is 192.168.1.1. The cast keeps only the low 32 bits of
  // the parsed value.
  return IPv4{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace gateway
