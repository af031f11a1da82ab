/*
 * Compares the running version with the one an update carries by cutting each text at its first
 * inner "-" and packing its first four dot-separated parts into one integer, three decimal digits
 * per part. upgradeAction then names the choice from how the two integers compare.
 */
#include "internal/ui/display/upgradeVersion.hpp"

#include <algorithm>

namespace display {

namespace {

constexpr int kParts = 4;
constexpr std::int64_t kMaxPart = 999;

// A part of decimal digits only as its number held at kMaxPart; any other part 0.
std::int64_t partValue(std::string_view part) {
  if (part.empty() ||
      !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  std::int64_t v = 0;
  for (const char c : part) {
    // The cap of kMaxPart + 1 = 1000 keeps v at most 10009, and the final min turns it into 999;
    // "1500" runs 1, 15, 150, 1000 and ends as 999.
    v = std::min(v * 10 + (c - '0'), kMaxPart + 1);  // held before it can overflow
  }
  return std::min(v, kMaxPart);
}

}  // namespace

std::string cutVersion(std::string_view text) {
  const std::size_t dash = text.find('-');
  // A dash at position 0 leaves the text whole, so "-rc1" stays "-rc1" and not an empty string.
  if (dash != std::string_view::npos && dash > 0) {
    text = text.substr(0, dash);
  }
  return std::string(text);
}

std::int64_t versionValue(std::string_view text) {
  const std::size_t digit = text.find_first_of("0123456789");
  if (digit != std::string_view::npos) {
    text.remove_prefix(digit);
  }
  std::int64_t value = 0;
  for (int i = 0; i < kParts; ++i) {
    const std::size_t dot = text.find('.');
    const std::int64_t part = partValue(text.substr(0, dot));
    // Each pass shifts the earlier parts up by one 1000 step: "2.1.10" gives 2, then 2001, then
    // 2001010, then 2001010000 once the missing fourth part counts 0.
    value = value * (kMaxPart + 1) + part;
    // With no dot left, the rest becomes "0", so every later part adds 0.
    text = dot == std::string_view::npos ? std::string_view("0") : text.substr(dot + 1);
  }
  return value;
}

std::string_view upgradeAction(std::string_view current, std::string_view next) {
  const std::int64_t now = versionValue(cutVersion(current));
  const std::int64_t candidate = versionValue(cutVersion(next));
  if (candidate < now) {
    return "DOWN-GRADE";
  }
  if (candidate == now) {
    return "Reinstall";
  }
  return "Upgrade";
}

}  // namespace display
