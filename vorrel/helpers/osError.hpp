// Operating-system failures in the text form the system's logs and errors use: the
// system's description of the error number starting in lower case ("no such file or
// directory"), and "<op> <path>: <description>" for a failure on a file
// ("open /mnt/user/serial: permission denied").
//
// A C interface takes a text up to its first NUL byte, so a file name "a\0b" given to
// open() would name "a". Texts that reach one (file names, command arguments) are checked
// with RefuseNul first: a NUL byte in them is refused, never cut off.
#pragma once

#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace helpers {

std::string ErrnoText(int errnum);

Error PathError(std::string_view op, std::string_view path, int errnum);

extern const Error ErrNulByte;  // "holds a NUL byte"

inline bool HoldsNul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// None when the text holds no NUL byte; otherwise `<op> <text, quoted>: holds a NUL byte`
// (ErrNulByte), e.g. open "a\x00b": holds a NUL byte.
Error RefuseNul(std::string_view op, std::string_view text);

}  // namespace helpers
