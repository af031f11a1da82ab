#include "internal/dataControl/xmlGenerator/xmlGenerator.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace xmlGenerator {
namespace {

// A row's time: RFC 3339 in UTC ("Z"), a fraction of a second only when there is one.
constexpr std::string_view kRowTimeLayout = "2006-01-02T15:04:05.999999999Z07:00";

// Rows are gathered into chunks of about this size before they go to the writer.
constexpr std::size_t kChunkSize = 4096;

// The compressor's output is handed on in pieces of at most this size.
constexpr std::size_t kDeflateOutSize = 64 * 1024;

// The seventeen columns of the row table (only the first five are ever filled).
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kColumns{{
    {"Source", "xs:string"},
    {"Time", "xs:dateTime"},
    {"Location", "xs:string"},
    {"Data1Values", "xs:base64Binary"},
    {"Data1", "xs:float"},
    {"Data2Values", "xs:base64Binary"},
    {"Data2", "xs:float"},
    {"Data3Values", "xs:base64Binary"},
    {"Data3", "xs:float"},
    {"Data4Values", "xs:base64Binary"},
    {"Data4", "xs:float"},
    {"Data5Values", "xs:base64Binary"},
    {"Data5", "xs:float"},
    {"Data6Values", "xs:base64Binary"},
    {"Data6", "xs:float"},
    {"Data7Values", "xs:base64Binary"},
    {"Data7", "xs:float"},
}};

// "<context> <inner text>", the inner error kept as the cause.
helpers::Error withContext(std::string_view context, const helpers::Error& err) {
  return helpers::MakeError(fmt::format("{} {}", context, err.Message()), {err});
}

// The characters XML 1.0 allows in a document.
bool isInCharacterRange(char32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) ||
         (r >= 0xE000 && r <= 0xFFFD) || (r >= 0x10000 && r <= 0x10FFFF);
}

// The stream of a compressor that hands its output to a writer as it is produced.
class deflater final : public Writer {
 public:
  explicit deflater(Writer& out) : out_(out), buf_(std::make_unique<Bytef[]>(kDeflateOutSize)) {}
  ~deflater() override {
    if (ready_) {
      deflateEnd(&zs_);
    }
  }
  deflater(const deflater&) = delete;
  deflater& operator=(const deflater&) = delete;

  // Raw DEFLATE (no header or trailer) at the default level.
  helpers::Error Init() {
    const int rc =
        deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
      return compressorError(rc);
    }
    ready_ = true;
    return {};
  }

  helpers::Error Write(std::string_view bytes) override {
    // The compressor counts its input in uInt: long inputs go in slices.
    while (!bytes.empty()) {
      const std::size_t n = std::min<std::size_t>(bytes.size(), UINT_MAX / 2);
      if (helpers::Error err = run(bytes.substr(0, n), Z_NO_FLUSH)) {
        return err;
      }
      bytes.remove_prefix(n);
    }
    return {};
  }

  // Ends the data written so far with an empty stored block, on a byte boundary.
  helpers::Error SyncFlush() { return run({}, Z_SYNC_FLUSH); }

  // Writes the final block.
  helpers::Error Finish() { return run({}, Z_FINISH); }

 private:
  helpers::Error compressorError(int rc) const {
    const char* msg = zs_.msg != nullptr ? zs_.msg : zError(rc);
    return helpers::Errorf("error compressing xml, {} ({})", msg, rc);
  }

  helpers::Error run(std::string_view in, int flush) {
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs_.avail_in = static_cast<uInt>(in.size());
    for (;;) {
      zs_.next_out = buf_.get();
      zs_.avail_out = static_cast<uInt>(kDeflateOutSize);
      const int rc = deflate(&zs_, flush);
      // Z_BUF_ERROR only says that no progress was possible, which the loop's end covers.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        return compressorError(rc);
      }
      const std::size_t have = kDeflateOutSize - zs_.avail_out;
      if (have > 0) {
        if (helpers::Error err =
                out_.Write(std::string_view(reinterpret_cast<const char*>(buf_.get()), have))) {
          return err;
        }
      }
      if (flush == Z_FINISH) {
        if (rc == Z_STREAM_END) {
          return {};
        }
        if (zs_.avail_out != 0) {
          // Room was left and still the stream did not end: the compressor is stuck.
          return compressorError(rc);
        }
        continue;
      }
      if (zs_.avail_out != 0) {
        // All input taken and all pending output handed on.
        return {};
      }
    }
  }

  Writer& out_;
  z_stream zs_{};
  bool ready_ = false;
  std::unique_ptr<Bytef[]> buf_;
};

}  // namespace

RowSource RowsOf(std::span<const tphalStorage::DBSensorLogRecord> rows) {
  return [rows](const RowVisitor& visit) -> helpers::Error {
    for (const auto& row : rows) {
      if (!visit(row)) {
        break;
      }
    }
    return {};
  };
}

helpers::Error GenerateDeflatedXML(Writer& w, const RowSource& rows, std::string_view serial) {
  deflater d(w);
  if (helpers::Error err = d.Init()) {
    return err;
  }
  // The source's own error is handed back as it is; everything else that stops the
  // document is a writing failure.
  helpers::Error sourceErr;
  const RowSource watched = [&](const RowVisitor& visit) {
    sourceErr = rows(visit);
    return sourceErr;
  };
  if (helpers::Error err = generateXML(d, watched, serial)) {
    if (sourceErr && err == sourceErr) {
      return err;
    }
    return withContext("error writing xml", err);
  }
  if (helpers::Error err = d.SyncFlush()) {
    return err;
  }
  return d.Finish();
}

helpers::Error GenerateDeflatedXML(Writer& w, std::span<const tphalStorage::DBSensorLogRecord> rows,
                                   std::string_view serial) {
  return GenerateDeflatedXML(w, RowsOf(rows), serial);
}

helpers::Error generateXML(Writer& w, const RowSource& rows, std::string_view serial) {
  if (helpers::Error err = w.Write(schemaHeader(serial))) {
    return withContext("error writing formatted string", err);
  }

  std::string chunk;
  chunk.reserve(kChunkSize + 512);
  helpers::Error writeErr;
  const helpers::Error sourceErr = rows([&](const tphalStorage::DBSensorLogRecord& row) {
    appendRowElement(chunk, row);
    if (chunk.size() >= kChunkSize) {
      writeErr = w.Write(chunk);
      chunk.clear();
      if (writeErr) {
        return false;
      }
    }
    return true;
  });
  if (writeErr) {
    return withContext("error encoding xml sensor data", writeErr);
  }
  if (sourceErr) {
    return sourceErr;
  }
  if (!chunk.empty()) {
    if (helpers::Error err = w.Write(chunk)) {
      return withContext("error encoding xml sensor data", err);
    }
  }

  if (helpers::Error err = w.Write(kDocumentEnd)) {
    return withContext("error writing formatted serial string", err);
  }
  return {};
}

std::string schemaHeader(std::string_view serial) {
  std::string out;
  out.reserve(2048);
  out +=
      "<halvorn>"
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""
      " xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\""
      " xmlns:msprop=\"urn:schemas-microsoft-com:xml-msprop\" id=\"halvorn\">"
      "<xs:element name=\"_";
  appendEscaped(out, serial);
  out +=
      "\" msdata:IsDataSet=\"true\" msdata:UseCurrentLocale=\"true\">"
      "<xs:complexType>"
      "<xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">"
      "<xs:element name=\"Data1\" msprop:LastDataID=\"";
  out += kLastDataID;
  out +=
      "\">"
      "<xs:complexType>"
      "<xs:sequence>";
  for (const auto& [name, type] : kColumns) {
    out += "<xs:element name=\"";
    out += name;
    out += "\" type=\"";
    out += type;
    out += "\" minOccurs=\"0\"></xs:element>";
  }
  out +=
      "</xs:sequence>"
      "</xs:complexType>"
      "</xs:element>"
      "</xs:choice>"
      "</xs:complexType>"
      "</xs:element>"
      "</xs:schema>";
  return out;
}

void appendRowElement(std::string& out, const tphalStorage::DBSensorLogRecord& row) {
  out += "<Data1><Source>";
  appendEscaped(out, row.SensorName);
  out += "</Source><Time>";
  appendEscaped(out, helpers::FormatTime(row.Utctime, kRowTimeLayout, helpers::Zone::UTC()));
  out += "</Time><Location>";
  appendEscaped(out, LocationText(row.LocationID));
  out += "</Location><Data1Values>";
  appendEscaped(out, encodeAsBase64(row.SensorValue));
  out += "</Data1Values><Data1>";
  appendEscaped(out, helpers::FormatFloat(static_cast<double>(row.SensorValue), 32));
  out += "</Data1></Data1>";
}

std::string encodeAsBase64(float value) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::array<std::uint8_t, 6> bytes{
      0x00,
      static_cast<std::uint8_t>(bits),
      static_cast<std::uint8_t>(bits >> 8),
      static_cast<std::uint8_t>(bits >> 16),
      static_cast<std::uint8_t>(bits >> 24),
      0x00,  // padding for the second group of three; its sextet is written as "="
  };
  std::string out;
  out.reserve(8);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t group = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                                (static_cast<std::uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2];
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  out.back() = '=';  // five bytes: the last sextet is padding
  return out;
}

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::size_t i = 0;
  while (i < text.size()) {
    // Plain runs go in whole.
    std::size_t j = i;
    while (j < text.size()) {
      const auto c = static_cast<unsigned char>(text[j]);
      if (c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') {
        break;
      }
      ++j;
    }
    out.append(text.substr(i, j - i));
    if (j == text.size()) {
      return;
    }
    i = j;
    const auto [r, len] = helpers::DecodeRune(text.substr(i));
    if (r == helpers::kRuneError && len == 1) {
      out += kReplacement;  // invalid UTF-8
      ++i;
      continue;
    }
    switch (r) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        if (isInCharacterRange(r)) {
          out.append(text.substr(i, len));
        } else {
          out += kReplacement;
        }
        break;
    }
    i += len;
  }
}

std::string LocationText(int locationID) {
  std::string text = fmt::format("{}", locationID);
  if (text.size() < 2) {
    text.insert(0, 2 - text.size(), '0');
  }
  return text;
}

}  // namespace xmlGenerator
