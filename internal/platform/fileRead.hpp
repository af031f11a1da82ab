// Reading a whole regular file of bounded size that comes from somewhere untrusted (a USB
// stick, an extracted archive): no link at its name is followed, and a FIFO or a device node
// is never opened, since opening one can wait for a writer or have effects of its own.
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vorrel/helpers/errors.hpp"

namespace platform {

extern const helpers::Error ErrSymbolicLink;  // "is a symbolic link"
extern const helpers::Error ErrNotRegular;    // "not a regular file"
extern const helpers::Error ErrTooLarge;      // "file too large"

// What ReadRegularFile saw of the file, for a caller that words its own errors.
struct FileReadFacts {
  // The size last seen: the opened file's status, then the bytes read once the reading has
  // ended (maxBytes + 1 for a file that grew past the limit). 0 when the file was never
  // opened.
  std::uint64_t size = 0;
  // The system's error number when reading the opened file failed; 0 otherwise.
  int readErrno = 0;
};

// The whole content of the file at path, which must be a regular file of at most maxBytes
// bytes. The entry is examined (lstat) before it is opened, so a link, a FIFO or a device
// node is refused unopened; what cannot be examined is left to the open, for its error. The
// open follows no link, waits for no writer and takes no terminal, and the opened file is
// examined again, should something else have taken its place in between. The content is
// read to its end, one byte past maxBytes at most, so a file that grows after it was
// examined is refused too. Errors (facts, when given, is filled in either way):
//   open <path>: is a symbolic link                 (ErrSymbolicLink)
//   read <path>: not a regular file                 (ErrNotRegular)
//   read <path>: larger than <maxBytes> bytes       (ErrTooLarge; facts->size the size seen)
//   open "<path>": holds a NUL byte                 (helpers::ErrNulByte; never opened)
//   open|stat <path>: <system's cause>
//   read <path>: <system's cause>                   (facts->readErrno set)
helpers::Result<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                             FileReadFacts* facts = nullptr);

}  // namespace platform
