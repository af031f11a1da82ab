// The line reader against wpa_supplicant's own: files whose lines end at and around the
// tool's line buffers, hold NUL bytes at the places that decide how it cuts them, and lines
// that start with NUL, each read by the tool and by LineReader. What the tool prints as it
// reads (each setting and priority it sets, each block it opens, each error) must be what
// the lines LineReader gives lead to.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

// A setting the tool prints whenever it sets it, with any number.
constexpr std::string_view kSetting = "dot11RSNAConfigPMKLifetime=";
constexpr std::string_view kPriority = "priority=";
constexpr std::string_view kBlockStart = "network={\n\tssid=\"x\"\n\tkey_mgmt=NONE\n";

using Events = std::vector<std::string>;

void addEvent(Events& events, std::string event) {
  // One refused line gives the tool one or two error lines; a run of them is one event.
  if (event != "error" || events.empty() || events.back() != "error") {
    events.push_back(std::move(event));
  }
}

bool digitsOnly(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the tool prints as it reads the lines LineReader gives: "setting N", "network",
// "priority N" (where it changes), "error".
Events expectedEvents(std::string_view text) {
  Events events;
  LineReader lines(text);
  int priority = 0;
  bool blockErrors = false;
  bool open = false;
  while (const auto line = lines.Next()) {
    const std::string_view t = line->text;
    if (t.empty()) {
      continue;
    }
    if (line->section == Section::Settings) {
      if (t == "network={") {
        addEvent(events, "network");
        priority = 0;
        blockErrors = false;
        open = true;
      } else if (t.starts_with(kSetting) && digitsOnly(t.substr(kSetting.size()))) {
        const std::string_view n = t.substr(kSetting.size());
        addEvent(events, "setting " + std::string(n.empty() ? "0" : n));
      } else {
        addEvent(events, "error");
      }
    } else if (t == "}") {
      open = false;
      if (blockErrors) {
        addEvent(events, "error");
      }
    } else if (t.starts_with(kPriority) && digitsOnly(t.substr(kPriority.size()))) {
      const std::string_view n = t.substr(kPriority.size());
      const int value = n.empty() ? 0 : std::stoi(std::string(n));
      if (value != priority) {
        addEvent(events, "priority " + std::to_string(value));
      }
      priority = value;
    } else if (t != "ssid=\"x\"" && t != "key_mgmt=NONE") {
      addEvent(events, "error");
      blockErrors = true;
    }
  }
  if (open) {
    addEvent(events, "error");  // the file ends before the block's "}"
  }
  return events;
}

// What the tool printed as it read the file, in the same terms.
Events toolEvents(const std::string& output) {
  Events events;
  std::size_t start = output.find("Reading configuration file");
  while (start != std::string::npos && start < output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("Priority group") || line.starts_with("Failed to read")) {
      break;
    }
    if (line.starts_with(kSetting)) {
      addEvent(events, "setting " + line.substr(kSetting.size()));
    } else if (line.starts_with("Line: ") && line.ends_with("start of a new network block")) {
      addEvent(events, "network");
    } else if (line.starts_with(kPriority)) {
      addEvent(events,
               "priority " + line.substr(kPriority.size(), line.find(' ') - kPriority.size()));
    } else if (line.starts_with("Line ")) {
      addEvent(events, "error");
    }
  }
  return events;
}

using testing::Below;
using testing::Rng;

// A line of about `length` bytes (without its LF) that sets the field: blanks, then the
// field and a number; a NUL byte put at one of the places that matter, now and then.
std::string probeLine(Rng& rng, std::string_view field, std::size_t buffer) {
  const std::size_t lengths[] = {buffer - 3,  buffer - 2, buffer - 1,         buffer,
                                 buffer + 1,  buffer + 5, buffer - 1 + 98,    buffer - 1 + 99,
                                 buffer + 99, buffer * 2, 20 + Below(rng, 40)};
  const std::size_t length = lengths[Below(rng, std::size(lengths))];
  std::string number = std::to_string(1 + Below(rng, 999999));
  std::string line = std::string(field) + number;
  if (line.size() < length) {
    line.insert(0, std::string(length - line.size(), Below(rng, 2) == 0 ? ' ' : '\t'));
  }
  if (Below(rng, 3) == 0) {
    const std::size_t places[] = {
        0,          1,      Below(rng, line.size()), line.size() - 1, buffer - 2,
        buffer - 1, buffer, buffer - 1 + 99,         buffer - 1 + 98};
    const std::size_t at = places[Below(rng, std::size(places))];
    if (at < line.size()) {
      line[at] = '\0';
    }
  }
  return line;
}

// Filler lines: blank, a comment, a line that starts with NUL, one that is all NUL.
std::string fillerLine(Rng& rng) {
  switch (Below(rng, 5)) {
    case 0:
      return "";
    case 1:
      return "# comment";
    case 2:
      return std::string(1, '\0') + "\tpriority=9";
    case 3:
      return std::string(1 + Below(rng, 300), '\0');
    default:
      return "   ";
  }
}

std::string lineEnd(Rng& rng) {
  return Below(rng, 6) == 0 ? "\r\n" : "\n";
}

std::string randomFile(Rng& rng) {
  std::string text;
  const std::size_t settings = Below(rng, 3);
  for (std::size_t i = 0; i < settings; ++i) {
    text += (Below(rng, 3) == 0 ? fillerLine(rng) : probeLine(rng, kSetting, 512)) + lineEnd(rng);
  }
  const std::size_t blocks = 1 + Below(rng, 2);
  for (std::size_t b = 0; b < blocks; ++b) {
    text += kBlockStart;
    const std::size_t lines = 1 + Below(rng, 5);
    for (std::size_t i = 0; i < lines; ++i) {
      text +=
          (Below(rng, 3) == 0 ? fillerLine(rng) : probeLine(rng, kPriority, 2000)) + lineEnd(rng);
    }
    text += "}" + lineEnd(rng);
    if (Below(rng, 2) == 0) {
      text += probeLine(rng, kSetting, 512) + lineEnd(rng);
    }
  }
  return text;
}

TEST(LineReaderAgainstTheTool, CutsAndSkipsLinesAsTheToolDoes) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  Rng rng(20261215);
  std::vector<std::string> files;
  for (int i = 0; i < 300; ++i) {
    files.push_back(randomFile(rng));
  }
  testsupport::TempDir dir;
  const std::vector<testing::ToolReading> readings =
      testing::ReadEachWithTool(*tool, dir.Path(), files);
  std::size_t cut = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& output = readings[i].output;
    ASSERT_NE(output.find("Reading configuration file"), std::string::npos) << output;
    EXPECT_EQ(expectedEvents(files[i]), toolEvents(output)) << helpers::Quote(files[i]);
    LineReader lines(files[i]);
    while (const auto line = lines.Next()) {
      cut += line->Unread() ? 1 : 0;
    }
  }
  // Most files hold lines the tool cuts or skips.
  EXPECT_GT(cut, files.size());
}

// A cred or blob block is read with a smaller buffer: the rest of a line with a NUL byte
// in it, past the buffer, is a line of its own, and a "}" there ends the block, so that the
// network after it is read; where the buffer holds the whole line, the network's lines go
// into the block.
TEST(LineReaderAgainstTheTool, ReadsCredAndBlobBlocksWithTheirOwnBuffer) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  const auto closeInRest = [](std::string_view open, std::size_t length) {
    std::string line = "x" + std::string(1, '\0');
    line += std::string(length - line.size() - 1, ' ') + "}";
    return std::string(open) + "\n" + line + "\n" + std::string(kBlockStart) + "}\n";
  };
  const struct {
    std::string text;
    std::size_t networks;
  } cases[] = {
      {closeInRest("cred={", 256), 1},
      {closeInRest("cred={", 255), 0},
      {closeInRest("blob-base64-b={", 256), 1},
      {closeInRest("blob-base64-b=", 255), 0},
      // In a network block the buffer is larger.
      {closeInRest("network={", 2000), 2},
      {closeInRest("network={", 1999), 1},
  };
  testsupport::TempDir dir;
  platform::ProcessRunner runner;
  for (const auto& c : cases) {
    SCOPED_TRACE(helpers::Quote(c.text.substr(0, 20)) + " " + std::to_string(c.text.size()));
    std::ofstream(dir / "file.conf", std::ios::binary | std::ios::trunc) << c.text;
    const std::string output = testing::ReadWithTool(runner, *tool, dir / "file.conf").output;
    std::size_t toolNetworks = 0;
    for (std::size_t at = output.find("start of a new network block"); at != std::string::npos;
         at = output.find("start of a new network block", at + 1)) {
      ++toolNetworks;
    }
    std::size_t networks = 0;
    LineReader lines(c.text);
    while (const auto line = lines.Next()) {
      networks += line->section == Section::Settings && line->text == "network={" ? 1 : 0;
    }
    EXPECT_EQ(toolNetworks, c.networks) << output;
    EXPECT_EQ(networks, c.networks);
  }
}

}  // namespace
}  // namespace wpaconf
