/*
 * Builds the error texts of operating-system failures. ErrnoText lower-cases the first letter of
 * the system's description, PathError puts the operation and path before it, and RefuseNul reports
 * a text holding a NUL byte with that text quoted.
 */
#include "vorrel/helpers/osError.hpp"

#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include "vorrel/helpers/text.hpp"

namespace helpers {

std::string ErrnoText(int errnum) {
  const char* desc = ::strerrordesc_np(errnum);
  // A number glibc has no description for still gives a text rather than an empty one.
  std::string text = desc != nullptr ? desc : fmt::format("errno {}", errnum);
  // Only the first letter: "I/O error" keeps its capitals after it.
  if (!text.empty()) {
    text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
  }
  return text;
}

Error PathError(std::string_view op, std::string_view path, int errnum) {
  return Error::New(fmt::format("{} {}: {}", op, path, ErrnoText(errnum)));
}

const Error ErrNulByte = Error::New("holds a NUL byte");

Error RefuseNul(std::string_view op, std::string_view text) {
  if (!HoldsNul(text)) {
    return {};
  }
  return Wrapf(ErrNulByte, "{} {}", op, Quote(text));
}

}  // namespace helpers
