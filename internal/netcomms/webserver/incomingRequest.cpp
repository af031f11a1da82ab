/*
 * Splits a client's bytes into one HTTP request. Take feeds each piece through a phase machine:
 * takeHead scans byte by byte for the empty CR LF line, then startBody reads the head's fields
 * with bodyFieldsOf and picks a Content-Length body, a chunked body (takeChunked, endSizeLine) or
 * none. Each step either moves phase_ on, ends with whole, or stops with refuse, which records the
 * status and reason. bytes_ keeps every byte taken, chunk framing included, so once whole it holds
 * exactly the request. Room reads the same state to tell how much more may come.
 */
#include "internal/netcomms/webserver/incomingRequest.hpp"

#include <algorithm>
#include <optional>

#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"

namespace webserver {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The header fields that decide the body: the first value of each name.
struct BodyFields {
  std::optional<std::string_view> transferEncoding;
  std::optional<std::string_view> contentEncoding;
  std::optional<std::string_view> contentLength;
  std::optional<std::string_view> expect;
};

// Starts after the request line and stops at the first line of just CR, or at a head with no
// further LF.
BodyFields bodyFieldsOf(std::string_view head) {
  BodyFields f;
  std::size_t end = head.find('\n');  // of the request line
  while (end != std::string_view::npos) {
    const std::size_t start = end + 1;
    end = head.find('\n', start);
    if (end == std::string_view::npos) {
      break;
    }
    std::string_view line = head.substr(start, end - start);
    // A line ending in a lone LF is skipped, so "Content-Length: 3\n" announces no body.
    if (line.empty() || line.back() != '\r') {
      continue;
    }
    line.remove_suffix(1);
    if (line.empty()) {
      break;  // the end of the head
    }
    // Trailing blanks go from the whole line, but blanks before the colon stay in the name, so
    // "Content-Length : 3" matches no field.
    while (!line.empty() && isBlank(line.back())) {
      line.remove_suffix(1);
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && isBlank(value.front())) {
      value.remove_prefix(1);
    }
    if (value.empty()) {
      continue;
    }
    // Only an unset field is filled, so with lengths 1 and 3 the body is 1 byte.
    auto first = [&](std::optional<std::string_view>& field, std::string_view fieldName) {
      if (!field && helpers::EqualFold(name, fieldName)) {
        field = value;
      }
    };
    first(f.transferEncoding, "Transfer-Encoding");
    first(f.contentEncoding, "Content-Encoding");
    first(f.contentLength, "Content-Length");
    first(f.expect, "Expect");
  }
  return f;
}

// The Content-Length value as a number (too large to count: the largest); none when it is
// not all decimal digits.
std::optional<unsigned long long> contentLength(std::string_view v) {
  // Empty, signed or non-digit values such as "-1", "+1" or "12x" give none, which startBody
  // refuses with 400.
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // 18 digits stay below 10^18, well under 2^64, so the loop cannot overflow; longer values
  // saturate and exceed any smaller budget (413).
  if (v.size() > 18) {
    return ~0ULL;
  }
  unsigned long long n = 0;
  for (const char c : v) {
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

}  // namespace

// The head's budget is at least 1 byte. A body budget of 0 admits only bodiless requests and
// refuses every chunked one.
IncomingRequest::IncomingRequest(std::size_t maxHeadBytes, std::size_t maxBodyBytes)
    : maxHead_(std::max<std::size_t>(maxHeadBytes, 1)), maxBody_(maxBodyBytes) {
}

std::size_t IncomingRequest::Room() const {
  if (progress_ != Progress::More) {
    return 0;
  }
  return phase_ == Phase::Head ? maxHead_ - bytes_.size() : bodyLeft_;
}

// Each pass takes at least one byte or ends progress_, so the loop ends; bytes after a whole or
// refused request stay untaken.
IncomingRequest::Progress IncomingRequest::Take(std::string_view bytes) {
  std::size_t at = 0;
  while (progress_ == Progress::More && at < bytes.size()) {
    if (phase_ == Phase::Head) {
      takeHead(bytes, at);
    } else if (phase_ == Phase::Length) {
      const std::size_t n = std::min(bodyLeft_, bytes.size() - at);
      bytes_.append(bytes.substr(at, n));
      at += n;
      bodyLeft_ -= n;
      if (bodyLeft_ == 0) {
        whole();
      }
    } else {
      takeChunked(bytes, at);
    }
  }
  return progress_;
}

// line_ tracks whether the current line is so far empty, a lone CR, or other. A LF after a lone-CR
// line ends the head only once the request line has ended, so a leading CR LF does not end it.
void IncomingRequest::takeHead(std::string_view bytes, std::size_t& at) {
  const std::size_t from = at;
  const std::size_t room = maxHead_ - bytes_.size();
  bool ended = false;
  // Stops right after the ending LF, so body bytes in the same piece are left for the next phase.
  while (at < bytes.size() && at - from < room && !ended) {
    const char c = bytes[at++];
    if (c == '\n') {
      ended = lineEnded_ && line_ == Line::CR;
      lineEnded_ = true;
      line_ = Line::Empty;
    } else {
      line_ = line_ == Line::Empty && c == '\r' ? Line::CR : Line::Other;
    }
  }
  bytes_.append(bytes.substr(from, at - from));
  if (ended) {
    startBody();
  } else if (bytes_.size() >= maxHead_) {
    // Still in the request line: the target is what is too long.
    if (lineEnded_) {
      refuse(431, "Request Header Fields Too Large");
    } else {
      refuse(414, "URI Too Long");
    }
  }
}

// Encodings are checked before the length. The whole Transfer-Encoding value must be chunked, so
// "gzip, chunked" gets 501. Content-Length is checked even when chunked, but chunked then decides
// the body.
void IncomingRequest::startBody() {
  const BodyFields f = bodyFieldsOf(bytes_);
  if (f.transferEncoding && !helpers::EqualFold(*f.transferEncoding, "chunked")) {
    refuse(501, "Not Implemented");
    return;
  }
  if (f.contentEncoding && !helpers::EqualFold(*f.contentEncoding, "identity")) {
    refuse(415, "Unsupported Media Type");
    return;
  }
  std::size_t length = 0;
  if (f.contentLength) {
    const std::optional<unsigned long long> n = contentLength(*f.contentLength);
    if (!n) {
      refuse(400, "Bad Request");
      return;
    }
    if (*n > maxBody_) {
      refuse(413, "Payload Too Large");
      return;
    }
    length = static_cast<std::size_t>(*n);
  }
  expectsContinue_ = f.expect && helpers::EqualFold(*f.expect, "100-continue");
  // For a chunked body, bodyLeft_ is the whole budget, and framing bytes count against it.
  if (f.transferEncoding) {
    phase_ = Phase::ChunkSize;
    bodyLeft_ = maxBody_;
    if (bodyLeft_ == 0) {
      refuse(413, "Payload Too Large");
    }
  } else if (length > 0) {
    phase_ = Phase::Length;
    bodyLeft_ = length;
  } else {
    whole();
  }
}

// Data is copied as far as it has arrived; every other phase takes one byte. Each byte is charged
// to bodyLeft_, which is above 0 on entry.
void IncomingRequest::takeChunked(std::string_view bytes, std::size_t& at) {
  if (phase_ == Phase::ChunkData) {
    const std::size_t n = std::min(chunk_, bytes.size() - at);
    bytes_.append(bytes.substr(at, n));
    at += n;
    chunk_ -= n;
    bodyLeft_ -= n;
    if (chunk_ == 0) {
      phase_ = Phase::ChunkDataCR;
    }
  } else {
    const char c = bytes[at++];
    bytes_.push_back(c);
    --bodyLeft_;
    switch (phase_) {
      case Phase::ChunkSize:
        if (const std::optional<int> hex = helpers::HexDigit(c)) {
          const auto digit = static_cast<std::size_t>(*hex);
          sizeDigits_ = true;
          // This keeps chunk_*16+digit within bodyLeft_ without overflow. With budget 64, "41":
          // after '4', bodyLeft_ is 63 and chunk_ is 4; after '1', bodyLeft_ is 62, and 4 >
          // (62-1)/16 = 3 gives 413.
          if (bodyLeft_ < digit || chunk_ > (bodyLeft_ - digit) / 16) {
            refuse(413, "Payload Too Large");
            return;
          }
          chunk_ = chunk_ * 16 + digit;
        } else if (!sizeDigits_) {
          refuse(400, "Bad Request");
        } else if (c == '\n') {
          endSizeLine();
        } else {
          phase_ = Phase::ChunkExt;
        }
        break;
      case Phase::ChunkExt:
        if (c == '\n') {
          endSizeLine();
        }
        break;
      // After data or the last chunk, exactly CR then LF must follow; a lone LF or a trailer field
      // gives 400.
      case Phase::ChunkDataCR:
      case Phase::LastCR:
        if (c == '\r') {
          phase_ = phase_ == Phase::LastCR ? Phase::LastLF : Phase::ChunkDataLF;
        } else {
          refuse(400, "Bad Request");
        }
        break;
      case Phase::ChunkDataLF:
        if (c == '\n') {
          phase_ = Phase::ChunkSize;
          sizeDigits_ = false;
        } else {
          refuse(400, "Bad Request");
        }
        break;
      case Phase::LastLF:
        if (c == '\n') {
          whole();
        } else {
          refuse(400, "Bad Request");
        }
        break;
      default:
        break;
    }
  }
  // Out of budget before the body ended.
  if (progress_ == Progress::More && bodyLeft_ == 0) {
    refuse(413, "Payload Too Large");
  }
}

// chunk_ is back at 0 after its data, so the next size line counts from 0. A chunk larger than the
// budget left is refused before any of its data.
void IncomingRequest::endSizeLine() {
  if (chunk_ == 0) {
    phase_ = Phase::LastCR;
  } else if (chunk_ > bodyLeft_) {
    refuse(413, "Payload Too Large");
  } else {
    phase_ = Phase::ChunkData;
  }
}

// reason_ only views its argument; every caller here passes a string literal.
void IncomingRequest::refuse(int status, std::string_view reason) {
  progress_ = Progress::Refused;
  status_ = status;
  reason_ = reason;
}

// Done with Whole makes Room 0 and Take ignore further bytes.
void IncomingRequest::whole() {
  phase_ = Phase::Done;
  progress_ = Progress::Whole;
}

}  // namespace webserver
