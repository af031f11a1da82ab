// Reading an archive's description: its version and whether it holds the boot loader.
//
// The description is read line by line ("\n" ends a line, a "\r" before it is dropped):
//   - a line containing "version" that splits at "=" into exactly two parts, the first
//     being "version" once trimmed, gives the version: the second part trimmed, every ";"
//     removed, and unquoted when it is a quoted text (helpers::Unquote: "1.4.0" in double
//     quotes, back quotes or Go-style escapes); a line containing "version" that is not
//     such a pair is skipped altogether. The last version line counts.
//   - a line that splits at "=" into exactly two parts, the first being "description" once
//     trimmed and the second containing "Bootloader", makes the archive a boot loader.
// The type is kApplication unless a description line says otherwise.
//
// Nothing here keeps state; every function may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/upgrade/services.hpp"
#include "vorrel/helpers/errors.hpp"

namespace upgrade {

// The longest line read, its end not counted.
inline constexpr std::size_t kMaxDescriptionLine = 64 * 1024 - 1;
// The largest description read; an archive's description is a few kilobytes.
inline constexpr std::size_t kMaxDescriptionBytes = 1024 * 1024;

// The text's type and version. No version line: ErrVersionNotFound(). A line longer than
// kMaxDescriptionLine: "reading sw-description: a line is longer than 65535 bytes".
helpers::Result<UpgradeInfo> ParseDescription(std::string_view text);

// Reads the description file at path with platform::ReadRegularFile: a regular file of at
// most maxBytes, examined before it is opened, so that a device node, a FIFO or a link is
// refused unopened. Errors, each with the platform's error as its cause (so
// platform::ErrSymbolicLink, ErrNotRegular and ErrTooLarge are recognised through them):
//   opening sw-desription: open|stat <path>: <cause>
//   opening sw-desription: <path> is a symbolic link
//   opening sw-desription: <path> is not a regular file
//   sw-description is too large: <n> bytes, at most <maxBytes>   (n: the size seen)
//   reading sw-description: <cause>
// and those of ParseDescription.
helpers::Result<UpgradeInfo> ReadDescription(const std::string& path,
                                             std::size_t maxBytes = kMaxDescriptionBytes);

}  // namespace upgrade
