#include "internal/wifi/wpaconf/stationFile.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/home/home.hpp"
#include "internal/wifi/wpaconf/configFile.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"

namespace wpaconf {

const helpers::Error ErrStationFileTooLarge = helpers::Error::New(
    fmt::format("station file would be larger than {} bytes", kMaxStationFileSize));

namespace {

constexpr std::array<std::string_view, 3> kHeaderSettings = {
    "ctrl_interface", "ctrl_interface_group", "update_config"};

bool headerSetting(std::string_view name) {
  return std::find(kHeaderSettings.begin(), kHeaderSettings.end(), name) != kHeaderSettings.end();
}

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// One line of a block between "network={" and "}": a field, or, with an empty name, a quiet
// line (blank or comment; empty text) or a line that is no field=value line.
struct BodyLine {
  ConfigLine line;
  std::string_view name;
  std::string_view value;
};

// A block taken apart as wpa_supplicant reads it.
struct BlockLines {
  ConfigLine open;  // "network={"
  std::vector<BodyLine> body;
  std::optional<ConfigLine> close;  // "}", none when the block is never closed
  // The index in body of the last line of each field: the value the tool uses.
  std::map<std::string_view, std::size_t> last;
};

// The block's lines, numbered in the file from `firstLine`, that of its "network={".
BlockLines blockLines(std::string_view blockText, std::size_t firstLine) {
  LineReader lines(blockText);
  BlockLines b{*lines.Next(), {}, std::nullopt, {}};
  b.open.number = firstLine;
  while (auto line = lines.Next()) {
    line->number += firstLine - 1;
    if (line->text == "}") {
      b.close = *line;
      break;
    }
    BodyLine body{*line, {}, {}};
    if (!line->text.empty()) {
      const std::size_t eq = line->text.find('=');
      body.name = line->text.substr(0, eq);
      if (eq == std::string_view::npos || !PlainName(body.name)) {
        body.name = {};  // no field the tool knows
      } else {
        body.value = line->text.substr(eq + 1);
        b.last[body.name] = b.body.size();
      }
    }
    b.body.push_back(body);
  }
  return b;
}

// The network the records' own reading finds in a block the tool refuses, when its SSID
// and passphrase can be written, with the priority of its decimal priority line. It reads
// only the bytes the tool reads of each line.
std::optional<NetworkConfig> recoveredRecord(const BlockLines& b) {
  std::string text = std::string(b.open.read) + "\n";
  for (const BodyLine& line : b.body) {
    text += line.line.read;
    text += '\n';
  }
  if (b.close) {
    text += b.close->read;
    text += '\n';
  }
  const std::vector<NetworkConfig> found = Parse(text);
  if (found.empty() || CheckCredentials(found.front().SSID, found.front().PSK)) {
    return std::nullopt;
  }
  return found.front();
}

// The fields whose value ReadNetworkBlock reads as the tool does.
bool networkField(std::string_view name) {
  return name == "ssid" || name == "psk" || name == "key_mgmt" || name == "priority";
}

// Every other field of a block: the last value of each, as it stands.
std::map<std::string, std::string> otherFields(const BlockLines& b) {
  std::map<std::string, std::string> out;
  for (const auto& [name, index] : b.last) {
    if (!networkField(name)) {
      out[std::string(name)] = std::string(b.body[index].value);
    }
  }
  return out;
}

// Why the tool refuses a block, in the check's words: its error for the first line the tool
// refuses; for a block never closed, the check's error for the block.
helpers::Error refusal(const BlockLines& b, const BlockReading& reading,
                       const helpers::Error& checkErr) {
  for (const BodyLine& line : b.body) {
    if (line.line.number == reading.line) {
      if (helpers::Error err = CheckNetworkLine(line.line)) {
        return err;
      }
    }
  }
  return checkErr;
}

// The record of a block, when it holds the block whole: an ssid and a psk as quoted text
// and an optional decimal priority, each once and nothing else, with values
// CheckCredentials takes.
std::optional<NetworkConfig> recordOf(const BlockLines& b) {
  std::size_t fields = 0;
  for (const BodyLine& line : b.body) {
    if (line.line.text.empty()) {
      continue;
    }
    if (line.name != "ssid" && line.name != "psk" && line.name != "priority") {
      return std::nullopt;
    }
    ++fields;
  }
  if (fields != b.last.size()) {
    return std::nullopt;  // a field given twice
  }
  const auto value = [&b](std::string_view name) -> std::optional<std::string_view> {
    const auto it = b.last.find(name);
    return it == b.last.end() ? std::nullopt : std::optional(b.body[it->second].value);
  };
  const std::optional<std::string_view> ssidValue = value("ssid");
  const std::optional<std::string_view> pskValue = value("psk");
  const std::optional<std::string_view> priorityValue = value("priority");
  if (!ssidValue || !ssidValue->starts_with('"') || !pskValue || !pskValue->starts_with('"')) {
    return std::nullopt;
  }
  const std::optional<std::string> ssid = DecodeString(*ssidValue);
  const std::optional<std::string> psk = DecodeString(*pskValue);
  const std::optional<int> priority =
      priorityValue ? DecimalInt(*priorityValue) : std::optional<int>(0);
  if (!ssid || !psk || !priority || CheckCredentials(*ssid, *psk)) {
    return std::nullopt;
  }
  return NetworkConfig{*ssid, *psk, *priority};
}

// What a line loses when only its text is written again: a comment, where the bytes the
// tool reads go on past the text with a "#", and bytes the tool does not read.
struct Dropped {
  bool comment = false;
  bool unread = false;
};

Dropped droppedBeyondText(const ConfigLine& line) {
  const std::size_t textEnd =
      static_cast<std::size_t>(line.text.data() - line.read.data()) + line.text.size();
  return {line.read.find('#', textEnd) != std::string_view::npos, line.Unread()};
}

// What a line left out whole loses: its comment, where the bytes the tool reads hold one
// (its text is empty), and bytes the tool does not read.
Dropped droppedWhole(const ConfigLine& line) {
  return {line.read.find('#') != std::string_view::npos, line.Unread()};
}

// A line the check takes that carries the same field and value as the body line: the line
// as it stands, its meaningful text alone (its comment and what the tool does not read left
// out), or for an SSID, hex digits. None when there is no such line.
struct CleanForm {
  std::string line;
  Dropped dropped;
  std::string written;  // how the value was written otherwise, for the note; empty if not
};

std::optional<CleanForm> cleanForm(const BodyLine& b) {
  if (CleanLine(b.line.raw)) {
    return CleanForm{std::string(b.line.raw), {}, {}};
  }
  const Dropped dropped = droppedBeyondText(b.line);
  std::string bare = "\t" + std::string(b.line.text);
  if (CleanLine(bare)) {
    return CleanForm{std::move(bare), dropped, {}};
  }
  if (b.name == "ssid") {
    if (const std::optional<std::string> ssid = DecodeString(b.value)) {
      return CleanForm{"\tssid=" + HexDigits(*ssid), dropped, "ssid written as hex digits"};
    }
  }
  return std::nullopt;
}

// A field line the check refuses in a form wpa_supplicant reads, written as the tool reads
// it, where the check takes that: a psk as its passphrase between quotes or its key in hex
// digits, a priority in decimal, a key_mgmt as the check's words. None otherwise.
std::optional<CleanForm> toolForm(const BodyLine& b) {
  NetworkReading alone;
  if (ReadNetworkField(b.name, b.value, alone) != FieldReading::Taken) {
    return std::nullopt;
  }
  std::optional<std::string> value;
  if (b.name == "psk") {
    value = alone.key.kind == NetworkKey::Kind::Passphrase ? QuotedValue("psk", alone.key.bytes)
                                                           : HexDigits(alone.key.bytes);
  } else if (b.name == "priority") {
    value = std::to_string(alone.priority);
  } else if (b.name == "key_mgmt") {
    value = CheckedKeyMgmtWords(alone.keyMgmt);
  }
  if (!value || JudgeNetworkField(b.name, *value) != FieldJudgement::Taken) {
    return std::nullopt;
  }
  std::string line = "\t" + std::string(b.name) + "=" + *value;
  if (!CleanLine(line)) {
    return std::nullopt;
  }
  return CleanForm{std::move(line), droppedBeyondText(b.line),
                   std::string(b.name) + " written as wpa_supplicant reads it"};
}

// What a save may make of a block the check refuses and the tool may read.
struct Mend {
  std::optional<BlockRewrite> rewrite;
  helpers::Error reason;  // without a rewrite, the first line that kept it from one
};

// The items of a rewrite's note, each once, in the order first met.
class Note {
 public:
  void Add(std::string item) {
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) {
      items_.push_back(std::move(item));
    }
  }
  void Add(Dropped dropped) {
    if (dropped.comment) {
      Add("comments");
    }
    if (dropped.unread) {
      Add("unread bytes");
    }
  }
  // A value written in another form ("ssid written as hex digits").
  void Written(const std::string& how) {
    if (!how.empty() && std::find(written_.begin(), written_.end(), how) == written_.end()) {
      written_.push_back(how);
    }
  }
  std::string Text() const {
    std::string out;
    for (const std::string& item : items_) {
      out += out.empty() ? "left out " : ", ";
      out += item;
    }
    for (const std::string& how : written_) {
      out += out.empty() ? "" : "; ";
      out += how;
    }
    return out.empty() ? "written again" : out;
  }

 private:
  std::vector<std::string> items_;
  std::vector<std::string> written_;
};

// The block written again without what the check refuses, where that can be done, so that
// the tool reads `network` from it: the network it reads from the block, or for a block it
// refuses, the one the lines it takes give (the block refused only for a field that may go).
Mend mendBlock(const BlockLines& b, const NetworkReading& network, const helpers::Error& checkErr) {
  const auto noField = [](const BodyLine& line) {
    return line.name.empty() && !line.line.text.empty();
  };
  if (!b.close || std::any_of(b.body.begin(), b.body.end(), noField)) {
    return {std::nullopt, checkErr};
  }
  // Which fields stay (their last line, in a clean form) and which go whole.
  std::map<std::string_view, CleanForm> kept;
  std::vector<std::string_view> gone;
  std::optional<std::size_t> firstKeptBack;
  for (const auto& [name, index] : b.last) {
    const BodyLine& line = b.body[index];
    const FieldJudgement judged = JudgeNetworkField(name, line.value);
    std::optional<CleanForm> form =
        judged == FieldJudgement::Taken ? cleanForm(line) : toolForm(line);
    if (form) {
      kept.emplace(name, std::move(*form));
    } else if (judged == FieldJudgement::Unknown ? listed(kTuningFields, name)
                                                 : listed(kLeavableFields, name)) {
      gone.push_back(name);
    } else if (!firstKeptBack || index < *firstKeptBack) {
      firstKeptBack = index;
    }
  }
  if (firstKeptBack) {
    return {std::nullopt, CheckNetworkLine(b.body[*firstKeptBack].line)};
  }
  Note note;
  const auto cleanOr = [&](const ConfigLine& line, std::string_view bare) {
    if (CleanLine(line.raw)) {
      return std::string(line.raw);
    }
    note.Add(droppedBeyondText(line));
    return std::string(bare);
  };
  std::string out = cleanOr(b.open, "network={") + "\n";
  for (std::size_t i = 0; i < b.body.size(); ++i) {
    const BodyLine& line = b.body[i];
    if (line.name.empty()) {
      if (CleanLine(line.line.raw)) {
        out += line.line.raw;
        out += '\n';
      } else {
        note.Add(droppedWhole(line.line));
      }
    } else if (listed(gone, line.name)) {
      note.Add(std::string(line.name));
    } else if (b.last.at(line.name) != i) {
      note.Add("repeated " + std::string(line.name));
    } else {
      const CleanForm& form = kept.at(line.name);
      out += form.line;
      out += '\n';
      note.Add(form.dropped);
      note.Written(form.written);
    }
  }
  out += cleanOr(*b.close, "}") + "\n";

  // The rewrite stands when the check takes it and the tool reads the same network from it,
  // every other field as it was but for the fields left out.
  const std::vector<StationPart> parts = StationParts(out);
  if (parts.size() != 1 || parts.front().kind != StationPart::Kind::Block || parts.front().err) {
    return {std::nullopt, checkErr};
  }
  const BlockReading again = ReadNetworkBlock(out, b.open.number);
  if (again.verdict != BlockVerdict::Reads || again.network != network) {
    return {std::nullopt, checkErr};
  }
  std::map<std::string, std::string> want = otherFields(b);
  for (const std::string_view name : gone) {
    want.erase(std::string(name));
  }
  if (otherFields(blockLines(out, b.open.number)) != want) {
    return {std::nullopt, checkErr};
  }
  return {BlockRewrite{std::move(out), note.Text()}, {}};
}

// A network a save keeps, as it writes it.
struct KeptBlock {
  std::string text;  // its block from "network={" on, when it is written as a block
  std::size_t line;  // the line of its "network={" in the stored file
  std::optional<NetworkConfig> record;  // or the record written in its place
  int priority = 0;                     // as wpa_supplicant reads it
};

// The priority of the network being saved: one above every kept network's, so that
// wpa_supplicant prefers it (1 when none is above 0). When a kept network already has the
// largest priority, the saved one takes it and the kept ones are lowered: from the largest
// down, each run of priorities with no room between them moves down by one, ties together,
// and the first gap ends the lowering, so that the order stays. Only a priority near the
// largest moves, which a block without a priority line (0) never has: a block lowered has
// its priority line, rewritten in place; a record gets the new priority. `lowered` names
// every network changed.
int savedPriority(std::vector<KeptBlock>& kept, helpers::Error& lowered) {
  constexpr int kLargest = std::numeric_limits<int>::max();
  int top = 0;
  for (const KeptBlock& block : kept) {
    top = std::max(top, block.priority);
  }
  if (top < kLargest) {
    return top + 1;
  }
  std::vector<int> distinct;
  for (const KeptBlock& block : kept) {
    distinct.push_back(block.priority);
  }
  std::sort(distinct.begin(), distinct.end(), std::greater<>());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::map<int, int> lower;
  int next = kLargest - 1;
  for (const int p : distinct) {
    if (p <= next) {
      break;
    }
    lower[p] = next--;
  }
  std::vector<std::string> changes;
  for (KeptBlock& block : kept) {
    const auto it = lower.find(block.priority);
    if (it == lower.end()) {
      continue;
    }
    if (block.record) {
      block.record->Priority = it->second;
    } else {
      const BlockLines b = blockLines(block.text, block.line);
      const std::string_view value = b.body[b.last.at("priority")].value;
      block.text.replace(static_cast<std::size_t>(value.data() - block.text.data()), value.size(),
                         std::to_string(it->second));
    }
    changes.push_back(fmt::format("line {}: {} to {}", block.line, block.priority, it->second));
    block.priority = it->second;
  }
  lowered = helpers::Error::New(fmt::format("{}", fmt::join(changes, ", ")));
  return kLargest;
}

}  // namespace

StationFileParts SplitStationFile(std::string_view text) {
  StationFileParts parts;
  for (StationPart& part : StationParts(text)) {
    if ((part.kind == StationPart::Kind::Setting && !headerSetting(part.name)) ||
        part.kind == StationPart::Kind::Blob || part.kind == StationPart::Kind::Cred) {
      parts.settings.push_back(std::move(part));
    } else if (part.kind == StationPart::Kind::Block) {
      const BlockLines lines = blockLines(part.text, part.line);
      BlockReading reading = ReadNetworkBlock(part.text, part.line);
      std::optional<std::string> ssid = reading.network.ssid;
      StationBlock block{part.text, part.line,    std::move(reading), std::move(ssid),
                         part.err,  std::nullopt, std::nullopt,       {}};
      if (part.err) {
        Mend mend = mendBlock(lines, block.reading.network, part.err);
        block.rewrite = std::move(mend.rewrite);
        block.reason = mend.reason;
        // Only a block the tool refuses becomes what the records' own reading finds in it.
        if (!block.rewrite && block.reading.verdict == BlockVerdict::Refuses) {
          block.record = recoveredRecord(lines);
          block.reason = refusal(lines, block.reading, part.err);
        }
      } else if (parts.blocks.size() < kMaxBlocks) {
        block.record = recordOf(lines);
      }
      parts.blocks.push_back(std::move(block));
    }
  }
  return parts;
}

helpers::Result<StoredFile> StoreNetwork(std::string_view existing, std::string_view ssid,
                                         std::string_view passphrase) {
  if (helpers::Error err = CheckCredentials(ssid, passphrase)) {
    return helpers::Fail(err);
  }
  const StationFileParts parts = SplitStationFile(existing);
  StoredFile stored{std::string(kStationHeader), 0, {}, {}, {}};
  std::string& out = stored.text;
  for (const StationPart& setting : parts.settings) {
    if (setting.err) {
      stored.leftOut.push_back(setting.err);
      continue;
    }
    out += setting.text;
    out += '\n';
  }
  std::vector<KeptBlock> kept;
  for (const StationBlock& block : parts.blocks) {
    if (block.ssid == ssid || (block.record && block.record->SSID == ssid)) {
      continue;
    }
    if (block.rewrite) {
      // A rewrite reads as the block did, its priority included.
      kept.push_back(
          {block.rewrite->text, block.line, std::nullopt, block.reading.network.priority});
      stored.rewritten.push_back(helpers::Errorf("line {}: {}", block.line, block.rewrite->note));
    } else if (block.record) {
      kept.push_back({{}, block.line, block.record, block.record->Priority});
      if (block.err) {
        stored.rewritten.push_back(helpers::Wrapf(
            block.reason, "line {}: only its ssid, psk and priority kept", block.line));
      }
    } else if (block.err) {
      stored.leftOut.push_back(block.reason);
    } else {
      std::string text(block.text);
      if (!text.ends_with('\n')) {
        text += '\n';
      }
      kept.push_back({std::move(text), block.line, std::nullopt, block.reading.network.priority});
    }
  }
  stored.priority = savedPriority(kept, stored.lowered);
  const auto addBlock = [&out](const std::string& block) {
    out += block;
    return !block.empty();
  };
  if (!addBlock(NetworkBlock({std::string(ssid), std::string(passphrase), stored.priority}))) {
    return helpers::Fail(ErrKeyDerivation);
  }
  for (const KeptBlock& block : kept) {
    if (!addBlock(block.record ? NetworkBlock(*block.record) : "\n" + block.text)) {
      return helpers::Fail(ErrKeyDerivation);
    }
  }
  // The size written: every CR LF pair (of a block kept as it was) becomes LF.
  if (home::CrlfToLf(out).size() > kMaxStationFileSize) {
    return helpers::Fail(ErrStationFileTooLarge);
  }
  // Every part written is one the check takes; this holds the whole file to it.
  if (helpers::Error err = CheckStationFile(out)) {
    return helpers::Fail(helpers::Wrap(err, "station file not one wpa_supplicant takes"));
  }
  return stored;
}

}  // namespace wpaconf
