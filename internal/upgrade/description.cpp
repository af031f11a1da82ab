#include "internal/upgrade/description.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"

namespace upgrade {

const helpers::Error& ErrVersionNotFound() {
  static const helpers::Error err = helpers::Error::New("Version not found");
  return err;
}

namespace {

void appendUTF8(std::string& out, char32_t r) {
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

// One character of a quoted text's body (an escape or a literal character) appended to
// out; false for a syntax error. `s` loses what was read.
bool unquoteChar(std::string_view& s, char quote, std::string& out) {
  const char c = s.front();
  if (c == quote || c == '\n') {
    return false;
  }
  if (static_cast<unsigned char>(c) >= 0x80) {
    const auto [r, n] = helpers::DecodeRune(s);
    if (r == 0xFFFD && n == 1) {
      appendUTF8(out, 0xFFFD);  // an invalid byte reads as the replacement character
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
    return true;
  }
  if (c != '\\') {
    out.push_back(c);
    s.remove_prefix(1);
    return true;
  }
  if (s.size() < 2) {
    return false;
  }
  const char e = s[1];
  s.remove_prefix(2);
  switch (e) {
    case 'a':
      out.push_back('\a');
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'v':
      out.push_back('\v');
      return true;
    case '\\':
      out.push_back('\\');
      return true;
    case '\'':
    case '"':
      if (e != quote) {
        return false;
      }
      out.push_back(e);
      return true;
    case 'x':
    case 'u':
    case 'U': {
      const std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (s.size() < n) {
        return false;
      }
      char32_t v = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::optional<int> d = helpers::HexDigit(s[i]);
        if (!d) {
          return false;
        }
        v = v * 16 + static_cast<char32_t>(*d);
      }
      s.remove_prefix(n);
      if (e == 'x') {
        out.push_back(static_cast<char>(v));  // a byte, not a character
        return true;
      }
      if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) {
        return false;
      }
      appendUTF8(out, v);
      return true;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      if (s.size() < 2) {
        return false;
      }
      unsigned v = static_cast<unsigned>(e - '0');
      for (int i = 0; i < 2; ++i) {
        if (s[i] < '0' || s[i] > '7') {
          return false;
        }
        v = v * 8 + static_cast<unsigned>(s[i] - '0');
      }
      if (v > 255) {
        return false;
      }
      s.remove_prefix(2);
      out.push_back(static_cast<char>(v));
      return true;
    }
    default:
      return false;
  }
}

// The text split into lines as a line scanner does: "\n" ends a line, a "\r" before it is
// dropped, and a last line without an end counts when it is not empty.
std::vector<std::string_view> splitLines(std::string_view text) {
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

std::optional<std::string> Unquote(std::string_view in) {
  if (in.size() < 2 || in.front() != in.back()) {
    return std::nullopt;
  }
  const char quote = in.front();
  std::string_view body = in.substr(1, in.size() - 2);
  std::string out;
  switch (quote) {
    case '`':
      if (body.find('`') != std::string_view::npos) {
        return std::nullopt;
      }
      for (char c : body) {
        if (c != '\r') {
          out.push_back(c);
        }
      }
      return out;
    case '"':
      while (!body.empty()) {
        if (!unquoteChar(body, quote, out)) {
          return std::nullopt;
        }
      }
      return out;
    case '\'':
      if (body.empty() || !unquoteChar(body, quote, out) || !body.empty()) {
        return std::nullopt;  // exactly one character
      }
      return out;
    default:
      return std::nullopt;
  }
}

helpers::Result<UpgradeInfo> ParseDescription(std::string_view text) {
  UpgradeInfo info{std::string(kApplication), ""};
  bool found = false;
  for (std::string_view line : splitLines(text)) {
    if (line.size() > kMaxDescriptionLine) {
      return helpers::Fail(helpers::Errorf("reading {}: a line is longer than {} bytes",
                                           kDescriptionName, kMaxDescriptionLine));
    }
    if (line.find("version") != std::string_view::npos) {
      const auto parts = helpers::Split(line, "=");
      if (parts.size() != 2 || helpers::TrimSpace(parts[0]) != "version") {
        continue;
      }
      std::string value(helpers::TrimSpace(parts[1]));
      std::erase(value, ';');
      if (auto unquoted = Unquote(value)) {
        value = std::move(*unquoted);
      }
      info.version = std::move(value);
      found = true;
    }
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
  const auto openError = [](helpers::Error cause) {
    return helpers::Fail(helpers::Wrap(cause, "opening sw-desription"));
  };
  // Looked at before it is opened: opening a device node or a FIFO can have effects of its
  // own. What lstat cannot examine is left to open, for its error.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      return openError(helpers::Errorf("{} is a symbolic link", path));
    }
    if (!S_ISREG(st.st_mode)) {
      return openError(helpers::Errorf("{} is not a regular file", path));
    }
  }
  // Should something else have taken its place since: no link is followed, no FIFO waited
  // for, no terminal taken, and the file is examined again below.
  platform::UniqueFd fd = platform::OpenFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!fd) {
    return openError(helpers::PathError("open", path, errno));
  }
  if (::fstat(fd.Get(), &st) != 0) {
    return openError(helpers::PathError("stat", path, errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return openError(helpers::Errorf("{} is not a regular file", path));
  }
  const auto tooLarge = [&](std::uint64_t size) {
    return helpers::Fail(
        helpers::Errorf("{} is too large: {} bytes, at most {}", kDescriptionName, size, maxBytes));
  };
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    return tooLarge(static_cast<std::uint64_t>(st.st_size));
  }
  std::string text;
  char chunk[16 * 1024];
  while (true) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return helpers::Fail(
          helpers::Errorf("reading {}: {}", kDescriptionName, helpers::ErrnoText(errno)));
    }
    if (n == 0) {
      break;
    }
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > maxBytes) {  // it grew while being read
      return tooLarge(text.size());
    }
  }
  return ParseDescription(text);
}

}  // namespace upgrade
