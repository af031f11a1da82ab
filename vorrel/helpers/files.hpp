// Reading a small file whole, and reading an open descriptor to its end.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "vorrel/helpers/errors.hpp"

namespace helpers {

// What ReadToEnd makes of a read that would wait (EAGAIN on a non-blocking descriptor).
enum class WouldBlock {
  Fails,  // an error like any other
  Ends,   // the end of the content: what was read so far is all
};

// The bytes of fd from where it stands to its end, at most limit of them (the reading stops
// there, so a caller that wants to tell a longer file asks for one byte more). A read that a
// signal interrupts is made again. The descriptor stays open. A failed read gives
// "read <path>: <cause>" (path only names the file in the error).
Result<std::string> ReadToEnd(int fd, const std::string& path,
                              std::size_t limit = std::numeric_limits<std::size_t>::max(),
                              WouldBlock wouldBlock = WouldBlock::Fails);

// The file's content, at most maxBytes of it (a longer file is cut there). Errors read
// "open <path>: <cause>" or "read <path>: <cause>"; a path holding a NUL byte is refused
// unopened (ErrNulByte).
Result<std::string> ReadFile(const std::string& path, std::size_t maxBytes);

}  // namespace helpers
