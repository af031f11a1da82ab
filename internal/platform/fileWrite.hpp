// Writing whole files and whole buffers through descriptors, with the failing step and the
// path in the error ("write /data/x: no space left on device").
//
// Stateless; safe from any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace platform {

// Writes all of data to fd, going on after short writes and interruptions. A write that
// writes nothing is an I/O error.
helpers::Error WriteAll(int fd, const std::string& path, std::string_view data);

// Replaces the file's content with data: created with mode (less the umask) when missing,
// truncated, written and closed; a failed close is an error too. A path holding a NUL byte
// is refused (helpers::ErrNulByte) and nothing is written.
helpers::Error WriteWholeFile(const std::string& path, std::string_view data, mode_t mode);

}  // namespace platform
