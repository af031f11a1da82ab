// One request as its bytes arrive from a client, up to its end: the head (the request line and
// the headers, up to the line of just CR LF, as the HTTP library reads them), then the body
// the head announces, each within its own budget. What comes after the end is not taken.
//
// - The head ends at its first line of just CR LF after the request line (a line that ends in
//   a lone LF is not one). One that has not ended when its budget is full is refused: 414
//   while still in the request line, 431 after.
// - The header fields are read as the HTTP library reads them: the lines after the request
//   line that end in CR LF, split at their first colon, the value without the blanks around
//   it (lines with no colon or no value are no fields), names in any case, the first of a
//   name counting.
// - The body is decided before any of it is taken: a transfer encoding other than chunked is
//   refused with 501, a content encoding other than identity with 415, a Content-Length that
//   is not all digits with 400 and one beyond the body's budget with 413. Then the body is
//   the chunked one (when Transfer-Encoding says so), else Content-Length bytes, else none.
// - A chunked body: chunks of a size in hex digits (anything after them on the size line,
//   such as extensions, is passed over), their data and CR LF; then a chunk of size 0 and one
//   empty line (no trailer fields). Broken framing is refused with 400. All of it, framing
//   included, must fit in the body's budget; a chunk announced beyond what is left of it, or
//   a body that has not ended when the budget is full, is refused with 413.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace webserver {

class IncomingRequest {
 public:
  enum class Progress { More, Whole, Refused };

  IncomingRequest(std::size_t maxHeadBytes, std::size_t maxBodyBytes);

  // Takes the next bytes received, as far as they belong to the request (none once it is
  // whole or refused), and tells where it stands.
  Progress Take(std::string_view bytes);
  Progress Where() const { return progress_; }
  // How many more bytes the request may take: what is left of the head's budget, then of
  // the body's announced length or budget. 0 only once it is whole or refused.
  std::size_t Room() const;

  // Some byte has arrived.
  bool Started() const { return !bytes_.empty(); }
  // The head has arrived whole.
  bool HeadEnded() const { return phase_ != Phase::Head; }
  // The head asks for leave to send its body ("Expect: 100-continue").
  bool ExpectsContinue() const { return expectsContinue_; }
  // When refused: the answer's status and reason phrase.
  int Status() const { return status_; }
  std::string_view Reason() const { return reason_; }

  // The bytes taken: the whole request once it is whole.
  const std::string& Bytes() const { return bytes_; }
  std::string TakeBytes() { return std::move(bytes_); }

 private:
  enum class Phase {
    Head,
    // Content-Length bytes.
    Length,
    // A chunk's size line: its hex digits, then the rest of it.
    ChunkSize,
    ChunkExt,
    // A chunk's bytes, then the CR LF after them.
    ChunkData,
    ChunkDataCR,
    ChunkDataLF,
    // The empty line after the last chunk.
    LastCR,
    LastLF,
    Done,
  };

  void takeHead(std::string_view bytes, std::size_t& at);
  void takeChunked(std::string_view bytes, std::size_t& at);
  // The head has ended: the body its fields announce, or the refusal.
  void startBody();
  void endSizeLine();
  void refuse(int status, std::string_view reason);
  void whole();

  std::size_t maxHead_;
  std::size_t maxBody_;
  std::string bytes_;
  Progress progress_ = Progress::More;
  Phase phase_ = Phase::Head;
  // The head: the request line has ended, and what the current line holds so far.
  enum class Line { Empty, CR, Other };
  bool lineEnded_ = false;
  Line line_ = Line::Empty;
  // The body: what is left of its length or budget, of the current chunk (its size while
  // the size line arrives), and whether that line has a digit yet.
  std::size_t bodyLeft_ = 0;
  std::size_t chunk_ = 0;
  bool sizeDigits_ = false;
  bool expectsContinue_ = false;
  int status_ = 0;
  std::string_view reason_;
};

}  // namespace webserver
