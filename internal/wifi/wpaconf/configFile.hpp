// Writing a Wi-Fi configuration file and reading a station file handed in on a USB stick.
//
// The files hold passphrases: they are written readable by the owner only and replaced
// whole, so a reader (wpa_supplicant) sees either the old or the new file, never a part.
//
// Stateless; safe from any thread. Two writers of the same path at once each leave a whole
// file (the last rename wins); callers that care serialise their writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/platform/fileRead.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wpaconf {

// The largest station file taken from a USB stick.
inline constexpr std::size_t kMaxStationFileSize = 64 * 1024;

// The station file's refusals. A link and what is not a regular file are the platform's own
// errors; a file past the limit is refused with this package's error, whose text names it.
inline const helpers::Error& ErrSymbolicLink = platform::ErrSymbolicLink;  // "is a symbolic link"
inline const helpers::Error& ErrNotRegular = platform::ErrNotRegular;      // "not a regular file"
extern const helpers::Error ErrFileTooLarge;  // "larger than 65536 bytes"

// Replaces the file at path with text, every CR LF pair turned into LF. The text goes to a
// new temporary file in the same folder (created exclusively, so a link at that name is
// never followed), mode 0600 whatever the umask, is flushed to the medium, closed and
// renamed over path; the rename replaces whatever entry path names (a symbolic link
// included) instead of writing through it. On failure path is untouched and the temporary
// file removed. Errors name the step and the file:
//   open "<path>": holds a NUL byte        (helpers::ErrNulByte; nothing written)
//   open|chmod|write|sync|close <temporary path>: <cause>
//   rename <temporary path> <path>: <cause>
helpers::Error WriteConfigFile(const std::string& path, std::string_view text);

// The whole content of the station file at path, read before anything else is done with
// it (platform::ReadRegularFile). The last element of the path must not be a symbolic link,
// the file must be a regular file of at most kMaxStationFileSize bytes (a FIFO or device is
// never opened):
//   open <path>: is a symbolic link                 (ErrSymbolicLink)
//   read <path>: not a regular file                 (ErrNotRegular)
//   read <path>: larger than 65536 bytes            (ErrFileTooLarge)
//   open "<path>": holds a NUL byte                 (helpers::ErrNulByte)
//   open|stat|read <path>: <system's cause>
helpers::Result<std::string> ReadStationFile(const std::string& path);

}  // namespace wpaconf
