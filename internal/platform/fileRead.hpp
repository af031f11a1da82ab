// Reading a whole regular file of bounded size that comes from somewhere untrusted: a file
// from outside (a USB stick, an extracted archive), where no link at its name is followed,
// or one of the unit's own configuration and settings files, where a link is followed to
// the regular file it leads to (the device image may link them). Either way a FIFO or a
// device node is never opened, since opening one can wait for a writer or have effects of
// its own, and no more than the limit is ever read.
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

// What ReadRegularFile makes of a symbolic link at the path itself (links in the folders
// above it are always followed).
enum class Links {
  Refuse,  // refused unopened (ErrSymbolicLink): files from outside
  Follow,  // followed: read when it leads to a regular file, refused as what it leads to
           // otherwise (a FIFO, a device node, a folder: ErrNotRegular; nothing: the open's
           // error)
};

// What ReadRegularFile saw of the file, for a caller that words its own errors.
struct FileReadFacts {
  // The size last seen: the opened file's status, then the bytes read once the reading has
  // ended (maxBytes + 1 for a file that grew past the limit). 0 when the file was never
  // opened.
  std::uint64_t size = 0;
  // The system's error number when reading the opened file failed; 0 otherwise.
  int readErrno = 0;
  // The system's error number when the file could not be opened (ENOENT for a missing file
  // or a link that leads nowhere); 0 otherwise.
  int openErrno = 0;
};

// The whole content of the file at path, which must be a regular file of at most maxBytes
// bytes. The entry is examined (lstat; stat when links are followed) before it is opened, so
// a link (when refused), a FIFO or a device node is refused unopened; what cannot be
// examined is left to the open, for its error. The open follows no link (unless they are
// followed), waits for no writer and takes no terminal, and the opened file is examined
// again, should something else have taken its place in between; a file larger than
// maxBytes is refused then, before anything is read. The content is read to its end, one
// byte past maxBytes at most, so a file that grows after it was examined is refused too.
// Errors (facts, when given, is filled in either way):
//   open <path>: is a symbolic link                 (ErrSymbolicLink; only Links::Refuse)
//   read <path>: not a regular file                 (ErrNotRegular)
//   read <path>: larger than <maxBytes> bytes       (ErrTooLarge; facts->size the size seen)
//   open "<path>": holds a NUL byte                 (helpers::ErrNulByte; never opened)
//   open <path>: <system's cause>                   (facts->openErrno set)
//   stat <path>: <system's cause>
//   read <path>: <system's cause>                   (facts->readErrno set)
helpers::Result<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                             FileReadFacts* facts = nullptr,
                                             Links links = Links::Refuse);

// The most bytes of a configuration or settings file that ReadSettingsFile reads.
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t{1} << 20;

// One of the unit's configuration or settings files (the configuration files, the sensor
// table, the clean-exit marker, ...): ReadRegularFile with links followed and at most
// kMaxSettingsFileSize bytes.
helpers::Result<std::string> ReadSettingsFile(const std::string& path,
                                              FileReadFacts* facts = nullptr);

}  // namespace platform
