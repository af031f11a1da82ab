// Where a request ends and which requests are refused, whatever pieces its bytes arrive in.
#include "internal/netcomms/webserver/incomingRequest.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace webserver {
namespace {

using Progress = IncomingRequest::Progress;

// Small budgets keep the limit cases short: a 64-byte body, a 65-byte length, and 200-byte lines
// past the head.
constexpr std::size_t kHead = 128;
constexpr std::size_t kBody = 64;

// Bytes must equal request exactly, which shows that after was fed but not taken.
struct Case {
  std::string what;
  std::string request;  // the request's bytes: all of them that are taken
  std::string after;    // bytes after them, not taken
  Progress want = Progress::Whole;
  int status = 0;  // when refused
};

// The request fed in the given pieces, each as far as it is taken.
IncomingRequest feed(const std::string& text, const std::vector<std::size_t>& cuts) {
  // cuts are ascending end offsets. With cuts {3}, the pieces are [0,3) and [3,end); pieces past
  // the request's end are still fed.
  IncomingRequest r(kHead, kBody);
  std::size_t from = 0;
  // The extra pass feeds the last piece, up to the text's end.
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
    r.Take(std::string_view(text).substr(from, to - from));
    from = to;
  }
  return r;
}

// A one-field head announcing the given length, followed by rest.
std::string lengthPost(const std::string& length, const std::string& rest) {
  return "POST /t HTTP/1.1\r\nContent-Length: " + length + "\r\n\r\n" + rest;
}

// A chunked head followed by the given chunk bytes.
std::string chunkedPost(const std::string& chunks) {
  return "POST /t HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
}

TEST(IncomingRequest, EndsWhereItsHeadSaysAndRefusesWhatDoesNotFit) {
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string post = lengthPost("5", "");
  const std::string chunked = chunkedPost("");
  std::string smallChunks;
  // Each "1\r\na\r\n" is 6 bytes, so twelve make 72, beyond the 64-byte budget.
  for (int i = 0; i < 12; ++i) {
    smallChunks += "1\r\na\r\n";
  }
  const std::vector<Case> cases = {
      {"no body; the next request is not taken", get, "GET /next"},
      {"a head ends only at CR LF CR LF", "GET / HTTP/1.1\n\n\n", "", Progress::More},
      {"POST without a length has no body", "POST / HTTP/1.1\r\n\r\n", "abc"},
      {"Content-Length bytes", post + "hello", "EXTRA"},
      {"part of the body", post + "hel", "", Progress::More},
      {"names in any case, blanks around the value",
       "POST / HTTP/1.1\r\ncontent-LENGTH: \t2 \r\n\r\nab", "c"},
      {"the first of a name counts",
       "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 3\r\n\r\na", "bc"},
      {"a blank before the colon makes another name",
       "POST / HTTP/1.1\r\nContent-Length : 3\r\n\r\n", "abc"},
      {"a line that ends in a lone LF is no field", "POST / HTTP/1.1\r\nContent-Length: 3\n\r\n",
       "abc"},
      {"a field without a value is none", "POST / HTTP/1.1\r\nContent-Length:  \r\n\r\n", "abc"},
      {"Content-Length 0", lengthPost("0", ""), "abc"},
      {"length at the budget", lengthPost("64", std::string(64, 'b')), "bbbbbb"},
      {"length beyond the budget", lengthPost("65", ""), "", Progress::Refused, 413},
      {"length too large to count", lengthPost("99999999999999999999999", ""), "",
       Progress::Refused, 413},
      {"length not a number", lengthPost("12x", ""), "", Progress::Refused, 400},
      {"negative length", lengthPost("-1", ""), "", Progress::Refused, 400},
      {"signed length", lengthPost("+1", "a"), "", Progress::Refused, 400},
      {"chunked", chunked + "5\r\nhello\r\na;ext=1\r\n0123456789\r\n0\r\n\r\n", "EXTRA"},
      {"chunked in any case, size lines ending in a lone LF",
       "POST / HTTP/1.1\r\ntransfer-encoding: Chunked\r\n\r\n5\nhello\r\n0\n\r\n", "X"},
      {"chunked with a length",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n1\r\na\r\n0\r\n"
       "\r\n",
       "X"},
      {"part of a chunk", chunked + "5\r\nhel", "", Progress::More},
      {"before the empty line after the last chunk", chunked + "5\r\nhello\r\n0\r\n", "",
       Progress::More},
      {"chunk size not hex", chunked + "zz\r\n", "", Progress::Refused, 400},
      {"size line without a size", chunked + "\r\n", "", Progress::Refused, 400},
      {"blank before the size", chunked + " 5\r\nhello\r\n0\r\n\r\n", "", Progress::Refused, 400},
      {"chunk data not followed by CR LF", chunked + "5\r\nhelloX\r\n", "", Progress::Refused, 400},
      {"chunk data followed by a lone LF", chunked + "5\r\nhello\n0\r\n\r\n", "", Progress::Refused,
       400},
      {"trailer field after the last chunk", chunked + "0\r\nX-T: 1\r\n\r\n", "", Progress::Refused,
       400},
      {"chunk announced beyond the budget", chunked + "41\r\n", "", Progress::Refused, 413},
      {"chunk size too large to count", chunked + "ffffffffffffffffffffffff\r\n", "",
       Progress::Refused, 413},
      {"small chunks beyond the budget", chunked + smallChunks, "", Progress::Refused, 413},
      {"another transfer encoding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", "",
       Progress::Refused, 501},
      {"chunked after another encoding",
       "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", "", Progress::Refused, 501},
      {"a packed body", "POST / HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: 1\r\n\r\na",
       "", Progress::Refused, 415},
      {"an unpacked body", "POST / HTTP/1.1\r\nContent-Encoding: identity\r\n\r\n", "X"},
      {"request line beyond the head's budget", "GET /" + std::string(200, 'a'), "",
       Progress::Refused, 414},
      {"headers beyond the head's budget", "GET / HTTP/1.1\r\nX: " + std::string(200, 'a'), "",
       Progress::Refused, 431},
  };
  // Every case runs the same splits, so the outcome cannot depend on how the bytes arrive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.request + c.after;
    // All at once, a byte at a time, and in two pieces cut anywhere.
    std::vector<std::vector<std::size_t>> ways = {{}};
    // bytes ends up holding every offset from 1 to size-1 (one byte at a time), while ways gets
    // one cut at each of those offsets; with {} that makes size+1 splits.
    std::vector<std::size_t> bytes;
    for (std::size_t i = 1; i < text.size(); ++i) {
      bytes.push_back(i);
      ways.push_back({i});
    }
    ways.push_back(bytes);
    for (const std::vector<std::size_t>& cuts : ways) {
      // The label names the split in a failure message.
      SCOPED_TRACE(cuts.empty()       ? std::string("at once")
                   : cuts.size() == 1 ? "cut at " + std::to_string(cuts[0])
                                      : "a byte at a time");
      const IncomingRequest r = feed(text, cuts);
      // ASSERT stops this split on a wrong outcome, so the status and bytes checks below run only
      // when it matches.
      ASSERT_EQ(r.Where(), c.want);
      // Room must be 0 exactly when the request is whole or refused.
      EXPECT_EQ(r.Room() == 0, c.want != Progress::More);
      if (c.want == Progress::Refused) {
        EXPECT_EQ(r.Status(), c.status);
      } else if (c.want == Progress::Whole) {
        // Anything after the request, such as a following "GET /next", must not be in Bytes.
        EXPECT_EQ(r.Bytes(), c.request);
      }
    }
  }
}

// The Expect value is compared in any case, and only "100-continue" asks for leave.
TEST(IncomingRequest, AskingForLeaveToSendTheBody) {
  for (const auto& [expect, asks] : std::vector<std::pair<std::string, bool>>{
           {"Expect: 100-continue\r\n", true},
           {"expect: 100-Continue\r\n", true},
           {"Expect: 200-ok\r\n", false},
           {"", false},
       }) {
    SCOPED_TRACE(expect);
    IncomingRequest r(kHead, kBody);
    // The head is whole but 2 body bytes are still due, so Take answers More and Room is 2.
    EXPECT_EQ(r.Take("POST / HTTP/1.1\r\n" + expect + "Content-Length: 2\r\n\r\n"), Progress::More);
    EXPECT_TRUE(r.HeadEnded());
    EXPECT_EQ(r.ExpectsContinue(), asks);
    EXPECT_EQ(r.Room(), 2u);
  }
}

}  // namespace
}  // namespace webserver
