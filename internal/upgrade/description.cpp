/*
 * Turns an archive's description text into a type and version, and reads that text from disk
 * within limits on size and file kind. ReadDescription converts each platform read failure into a
 * message that keeps the platform error as its cause, and otherwise hands the text to
 * ParseDescription.
 */
#include "internal/upgrade/description.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/platform/fileRead.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace upgrade {

// One static error value, so callers can recognise the missing-version case with helpers::Is
// against this same value.
const helpers::Error& ErrVersionNotFound() {
  static const helpers::Error err = helpers::Error::New("Version not found");
  return err;
}

namespace {

// The text split into lines as a line scanner does: "\n" ends a line, a "\r" before it is
// dropped, and a last line without an end counts when it is not empty.
std::vector<std::string_view> splitLines(std::string_view text) {
  // For example, "a\r\n\nb" gives "a", "" and "b". A final "\n" adds no empty line, because the
  // loop ends once the text is used up.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

helpers::Result<UpgradeInfo> ParseDescription(std::string_view text) {
  UpgradeInfo info{std::string(kApplication), ""};
  bool found = false;
  for (std::string_view line : splitLines(text)) {
    // The length is checked after the "\r" is dropped. A line of exactly kMaxDescriptionLine bytes
    // followed by "\r\n" is therefore accepted.
    if (line.size() > kMaxDescriptionLine) {
      return helpers::Fail(helpers::Errorf("reading {}: a line is longer than {} bytes",
                                           kDescriptionName, kMaxDescriptionLine));
    }
    // Any line containing "version" is examined. "hwversion = 7" splits into two parts, but its
    // key trims to "hwversion", so continue skips the line, and with it the description check
    // below.
    if (line.find("version") != std::string_view::npos) {
      const auto parts = helpers::Split(line, "=");
      if (parts.size() != 2 || helpers::TrimSpace(parts[0]) != "version") {
        continue;
      }
      // For example, "\"1;2;3\";;" becomes "\"123\"" once the semicolons are removed, then 123
      // once unquoted. A text that does not unquote, such as "\"1.4.0", keeps its quote.
      std::string value(helpers::TrimSpace(parts[1]));
      std::erase(value, ';');
      if (auto unquoted = helpers::Unquote(value)) {
        value = std::move(*unquoted);
      }
      info.version = std::move(value);
      found = true;
    }
    // The match on kBootloader is case-sensitive. A match does not stop the scan, and a later line
    // never sets the type back to kApplication.
    if (line.find("description") != std::string_view::npos) {
      const auto parts = helpers::Split(line, "=");
      if (parts.size() == 2 && helpers::TrimSpace(parts[0]) == "description" &&
          parts[1].find(kBootloader) != std::string_view::npos) {
        info.upgradeType = std::string(kBootloader);
      }
    }
  }
  if (!found) {
    return helpers::Fail(ErrVersionNotFound());
  }
  return info;
}

helpers::Result<UpgradeInfo> ReadDescription(const std::string& path, std::size_t maxBytes) {
  platform::FileReadFacts facts;
  auto text = platform::ReadRegularFile(path, maxBytes, &facts);
  if (text) {
    return ParseDescription(*text);
  }
  // The platform's error stays the cause of each, so it is recognised through them.
  const helpers::Error& err = text.error();
  const auto because = [&](std::string message) {
    return helpers::Fail(helpers::MakeError(std::move(message), {err}));
  };
  // The size check comes first, and facts.size reports the size seen. For example, a file of
  // 2097165 bytes against a limit of 1048576 is refused here.
  if (helpers::Is(err, platform::ErrTooLarge)) {
    return because(fmt::format("{} is too large: {} bytes, at most {}", kDescriptionName,
                               facts.size, maxBytes));
  }
  // A non-zero readErrno means the file was opened but reading it failed, so the message reports
  // that errno and not an opening problem.
  if (facts.readErrno != 0) {
    return because(
        fmt::format("reading {}: {}", kDescriptionName, helpers::ErrnoText(facts.readErrno)));
  }
  // By default the platform's own message is kept, such as "open <path>: no such file or
  // directory". A link or a file that is not regular gets a message naming the path.
  std::string opening = err.Message();
  if (helpers::Is(err, platform::ErrSymbolicLink)) {
    opening = fmt::format("{} is a symbolic link", path);
  } else if (helpers::Is(err, platform::ErrNotRegular)) {
    opening = fmt::format("{} is not a regular file", path);
  }
  return because("opening sw-desription: " + opening);
}

}  // namespace upgrade
