// Fuzz target for where a request ends: the bytes are one client's, taken all at once, a byte
// at a time and in pieces of sizes drawn from the bytes themselves. Nothing may crash; every
// way must end the same (the same progress, refusal and request bytes); the request taken is
// the start of the bytes and within the budgets; room is left exactly while more may come;
// and a refusal has one of the statuses the server answers with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/netcomms/webserver/incomingRequest.hpp"

namespace {

// Small budgets, so that inputs of a few kilobytes reach them.
constexpr std::size_t kHead = 512;
constexpr std::size_t kBody = 1024;

webserver::IncomingRequest feed(std::string_view in, std::size_t piece, std::uint32_t seed) {
  webserver::IncomingRequest r(kHead, kBody);
  while (!in.empty()) {
    std::size_t n = piece;
    if (n == 0) {
      seed = seed * 1'103'515'245u + 12'345u;
      n = 1 + (seed >> 16) % 64;
    }
    n = n < in.size() ? n : in.size();
    r.Take(in.substr(0, n));
    in.remove_prefix(n);
    if ((r.Room() == 0) != (r.Where() != webserver::IncomingRequest::Progress::More)) {
      std::abort();
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const webserver::IncomingRequest whole = feed(in, size == 0 ? 1 : size, 0);
  const webserver::IncomingRequest bytes = feed(in, 1, 0);
  const webserver::IncomingRequest pieces = feed(in, 0, static_cast<std::uint32_t>(size));
  for (const webserver::IncomingRequest* r : {&bytes, &pieces}) {
    if (r->Where() != whole.Where() || r->Status() != whole.Status() ||
        r->Bytes() != whole.Bytes()) {
      std::abort();
    }
  }
  if (in.substr(0, whole.Bytes().size()) != whole.Bytes() || whole.Bytes().size() > kHead + kBody) {
    std::abort();
  }
  if (whole.Where() == webserver::IncomingRequest::Progress::Refused) {
    switch (whole.Status()) {
      case 400:
      case 413:
      case 414:
      case 415:
      case 431:
      case 501:
        break;
      default:
        std::abort();
    }
  }
  return 0;
}
