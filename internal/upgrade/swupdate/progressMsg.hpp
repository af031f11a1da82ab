// The installer's progress message and what it means for the display.
//
// The installer publishes its progress on a Unix-domain stream socket as fixed-size
// messages of 2416 bytes, every number little-endian and unsigned:
//
//   offset size field
//      0     4  Magic            (not checked)
//      4     4  Status           (the installer's state, see StateOf)
//      8     4  DownloadPercent
//     12     4  (padding)
//     16     8  DownloadBytes
//     24     4  NumSteps
//     28     4  CurStepIndex
//     32     4  CurStepPercent
//     36   256  CurImageName     (text, NUL-terminated when shorter)
//    292    64  HandlerName      (text, NUL-terminated when shorter)
//    356     4  SourceType
//    360     4  InformationLen   (bytes of Information in use)
//    364  2048  Information      (text)
//   2412     4  (padding)
//
// A message is decoded field by field at these offsets, whatever the machine's byte order
// and alignment. Texts never reach beyond their field: an unterminated one ends with its
// field, and InformationLen larger than the field counts as the whole field.
//
// Nothing here keeps state; every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/platform/clock.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"
#include "vorrel/helpers/errors.hpp"

namespace swupdate {

inline constexpr std::size_t kMessageSize = 2416;
inline constexpr std::size_t kImageNameSize = 256;
inline constexpr std::size_t kHandlerNameSize = 64;
inline constexpr std::size_t kInformationSize = 2048;

// The Status of the installer's last message: the install has ended.
inline constexpr std::uint32_t kStatusDone = 6;

// One decoded message. The texts hold the bytes of their fields up to the first NUL (and,
// for Information, within the first InformationLen bytes), never more than the field.
struct ProgressMsg {
  std::uint32_t Magic = 0;
  std::uint32_t Status = 0;
  std::uint32_t DownloadPercent = 0;
  std::uint64_t DownloadBytes = 0;
  std::uint32_t NumSteps = 0;
  std::uint32_t CurStepIndex = 0;
  std::uint32_t CurStepPercent = 0;
  std::string CurImageName;
  std::string HandlerName;
  std::uint32_t SourceType = 0;
  std::uint32_t InformationLen = 0;
  std::string Information;

  friend bool operator==(const ProgressMsg&, const ProgressMsg&) = default;
};

// Decodes the first kMessageSize bytes of `bytes` (more bytes are left alone: they belong to
// the next message). Fewer bytes: "progress message too short: <n> of 2416 bytes".
helpers::Result<ProgressMsg> DecodeProgressMsg(std::string_view bytes);

// The display's state for a Status: 0 Connecting; 1, 2 and 8 In Progress; 3 Successful;
// 4 Failed; 6 Done; any other UnknownState.
tpupgrade::UpgradeState StateOf(std::uint32_t status);

// The overall percentage, 0 to 100: CurStepPercent when NumSteps is 0, otherwise
// (CurStepIndex * 100 + CurStepPercent - 100) / NumSteps (the quotient truncated). Values
// outside 0..100 (a step index of 0, figures out of range) are clamped, never wrapped.
int ProgressOf(const ProgressMsg& msg);

// The record shown: no upgrade type (the upgrade manager sets it), the state, the
// percentage and the information text.
tpupgrade::UpgradeProgress ToRecord(const ProgressMsg& msg);

// A decoded message with the time it was decoded, as the reader hands it over.
struct ProgressReport {
  ProgressMsg msg;
  platform::SteadyTime created{};
  helpers::Error err;  // the decoding's error, when it failed

  // "Err: '<error>',status: 3, NumSteps: 4, CurStepIndex: 2, CurStepPercent: 50, Info: '<text>'"
  std::string String() const;
};

}  // namespace swupdate
