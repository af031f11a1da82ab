/*
 * Decodes the installer's fixed-size progress message from raw bytes into a ProgressMsg and turns
 * it into the display's record. DecodeProgressMsg refuses short input, then reads each number with
 * littleEndian and each text with text at fixed offsets. ToRecord combines StateOf, which maps the
 * Status code, and ProgressOf, which computes a clamped overall percentage. None of these
 * functions keeps state.
 */
#include "internal/upgrade/swupdate/progressMsg.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

namespace swupdate {
namespace {

// Field offsets of the message.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kStatusAt = 4;
constexpr std::size_t kDownloadPercentAt = 8;
constexpr std::size_t kDownloadBytesAt = 16;
constexpr std::size_t kNumStepsAt = 24;
constexpr std::size_t kCurStepIndexAt = 28;
constexpr std::size_t kCurStepPercentAt = 32;
constexpr std::size_t kCurImageNameAt = 36;
constexpr std::size_t kHandlerNameAt = 292;
constexpr std::size_t kSourceTypeAt = 356;
constexpr std::size_t kInformationLenAt = 360;
constexpr std::size_t kInformationAt = 364;

// These tie each offset to the previous field's size: 36 + 256 = 292, 292 + 64 = 356, and 364 +
// 2048 + 4 bytes of trailing padding = 2416, so a changed size fails to compile.
static_assert(kHandlerNameAt == kCurImageNameAt + kImageNameSize);
static_assert(kSourceTypeAt == kHandlerNameAt + kHandlerNameSize);
static_assert(kInformationAt + kInformationSize + 4 == kMessageSize);

template <typename T>
T littleEndian(std::string_view bytes, std::size_t at) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    // Byte i lands at bits 8*i whatever the host's byte order; the unsigned char cast keeps a byte
    // such as 0xC4 from sign-extending. Bytes 44 33 22 11 give 0x11223344.
    v |= static_cast<T>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return v;
}

// The field's bytes up to the first NUL, at most `size` of them.
std::string text(std::string_view bytes, std::size_t at, std::size_t size) {
  const std::string_view field = bytes.substr(at, size);
  // With no NUL, find answers npos and the whole field is kept.
  return std::string(field.substr(0, field.find('\0')));
}

}  // namespace

helpers::Result<ProgressMsg> DecodeProgressMsg(std::string_view bytes) {
  // Checked once here so that every fixed offset read below lies inside bytes.
  if (bytes.size() < kMessageSize) {
    return helpers::Fail(
        helpers::Errorf("progress message too short: {} of {} bytes", bytes.size(), kMessageSize));
  }
  ProgressMsg m;
  m.Magic = littleEndian<std::uint32_t>(bytes, kMagicAt);
  m.Status = littleEndian<std::uint32_t>(bytes, kStatusAt);
  m.DownloadPercent = littleEndian<std::uint32_t>(bytes, kDownloadPercentAt);
  m.DownloadBytes = littleEndian<std::uint64_t>(bytes, kDownloadBytesAt);
  m.NumSteps = littleEndian<std::uint32_t>(bytes, kNumStepsAt);
  m.CurStepIndex = littleEndian<std::uint32_t>(bytes, kCurStepIndexAt);
  m.CurStepPercent = littleEndian<std::uint32_t>(bytes, kCurStepPercentAt);
  m.CurImageName = text(bytes, kCurImageNameAt, kImageNameSize);
  m.HandlerName = text(bytes, kHandlerNameAt, kHandlerNameSize);
  m.SourceType = littleEndian<std::uint32_t>(bytes, kSourceTypeAt);
  m.InformationLen = littleEndian<std::uint32_t>(bytes, kInformationLenAt);
  // InformationLen is bounded by the field: 5000 reads 2048 bytes, 5 reads at most 5, and a NUL
  // ends the text sooner.
  m.Information =
      text(bytes, kInformationAt, std::min<std::size_t>(m.InformationLen, kInformationSize));
  return m;
}

tpupgrade::UpgradeState StateOf(std::uint32_t status) {
  using S = tpupgrade::UpgradeState;
  switch (status) {
    case 0:
      return S::Connecting;
    case 1:
    case 2:
    case 8:
      return S::InProgress;
    case 3:
      return S::Successful;
    case 4:
      return S::Failed;
    case kStatusDone:
      return S::Done;
    default:
      return S::UnknownState;
  }
}

int ProgressOf(const ProgressMsg& msg) {
  // 64-bit signed arithmetic: no figure of 32 bits can overflow it, and a step index of 0
  // gives a negative value that the clamp turns into 0.
  std::int64_t percent = msg.CurStepPercent;
  if (msg.NumSteps != 0) {
    // Example: 4 steps, index 2 and 50 percent give (200 + 50 - 100) / 4 = 37 after truncation;
    // index 0 gives -50 / 4 = -12, which the clamp turns into 0.
    percent = (static_cast<std::int64_t>(msg.CurStepIndex) * 100 + msg.CurStepPercent - 100) /
              static_cast<std::int64_t>(msg.NumSteps);
  }
  return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

tpupgrade::UpgradeProgress ToRecord(const ProgressMsg& msg) {
  return tpupgrade::UpgradeProgress{
      .UpgradeType = {},
      .State = StateOf(msg.Status),
      .Progress = ProgressOf(msg),
      .Information = msg.Information,
  };
}

std::string ProgressReport::String() const {
  return fmt::format(
      "Err: '{}',status: {}, NumSteps: {}, CurStepIndex: {}, CurStepPercent: {}, Info: '{}'",
      err ? err.Message() : std::string(), msg.Status, msg.NumSteps, msg.CurStepIndex,
      msg.CurStepPercent, msg.Information);
}

}  // namespace swupdate
