// Reading a small file whole.
#pragma once

#include <cstddef>
#include <string>

#include "vorrel/helpers/errors.hpp"

namespace helpers {

// The file's content, at most maxBytes of it (a longer file is cut there). Errors read
// "open <path>: <cause>" or "read <path>: <cause>"; a path holding a NUL byte is refused
// unopened (ErrNulByte).
Result<std::string> ReadFile(const std::string& path, std::size_t maxBytes);

}  // namespace helpers
