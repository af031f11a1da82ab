// The RE2 options for matching the Wi-Fi tools' output and configuration files: byte by byte
// (Latin-1), since that text is untrusted and need not be valid UTF-8 (SSIDs are bytes), so
// "." takes every byte but a line break; patterns that use only ASCII classes match valid
// UTF-8 text the same way. Errors in a pattern are not logged by RE2 (every pattern is a
// constant of this program). RE2 runs in linear time without recursion.
#pragma once

#include <re2/re2.h>

namespace wpaconf {

inline RE2::Options ByteRegexOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

}  // namespace wpaconf
