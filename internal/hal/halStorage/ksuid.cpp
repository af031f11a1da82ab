/*
 * Builds, encodes and decodes 20-byte identifiers made of a big-endian seconds count followed by
 * random bytes. NewKsuid writes the clamped timestamp from KsuidTimestamp into the first four
 * bytes. It fills the other sixteen from the given source or from SystemRandom, then hands the
 * bytes to EncodeKsuid. Encoding and decoding both treat the bytes as five big-endian 32-bit words
 * and do base-62 arithmetic on them one word at a time, so DecodeKsuid returns the bytes that
 * EncodeKsuid was given.
 */
#include "internal/hal/halStorage/ksuid.hpp"

#include <sys/random.h>

#include <cerrno>

#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/text.hpp"

namespace halStorage {

namespace {

constexpr std::string_view kAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::uint64_t kBase = 62;
// Twenty bytes make five 32-bit words, and the 64-bit values below hold one word together with a
// remainder or a carry.
constexpr std::size_t kWords = kKsuidSize / 4;

using Words = std::array<std::uint32_t, kWords>;  // most significant first

Words toWords(const KsuidBytes& raw) {
  Words w{};
  for (std::size_t i = 0; i < kWords; ++i) {
    w[i] = (std::uint32_t{raw[4 * i]} << 24) | (std::uint32_t{raw[4 * i + 1]} << 16) |
           (std::uint32_t{raw[4 * i + 2]} << 8) | std::uint32_t{raw[4 * i + 3]};
  }
  return w;
}

// Gives the character's index in kAlphabet, for example 'a' gives 36 and 'z' gives 61; any other
// character gives -1, which DecodeKsuid rejects.
int digitOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  return -1;
}

}  // namespace

helpers::Error SystemRandom(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may fill fewer bytes than asked, so the loop moves on by n until the span is full;
    // EINTR tries again without counting anything.
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return helpers::Errorf("reading random bytes: {}", helpers::ErrnoText(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::uint32_t KsuidTimestamp(helpers::Time t) {
  // Flooring drops any fraction of a second; the difference from the epoch is then clamped to the
  // 0 to 0xFFFFFFFF range.
  const std::int64_t unix = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  const std::int64_t since = unix - kKsuidEpoch;
  if (since < 0) {
    return 0;
  }
  if (since > std::int64_t{0xFFFFFFFF}) {
    return 0xFFFFFFFF;
  }
  return static_cast<std::uint32_t>(since);
}

std::string EncodeKsuid(const KsuidBytes& raw) {
  // Repeated long division of the 160-bit number by 62, least significant digit first.
  Words w = toWords(raw);
  std::string out(kKsuidTextLength, '0');
  // Each of the 27 passes divides the whole number by 62 in place and writes the remainder from
  // the right; once the number reaches zero the remainders are 0, which gives the leading '0'
  // padding.
  for (std::size_t pos = kKsuidTextLength; pos-- > 0;) {
    std::uint64_t rem = 0;
    for (auto& word : w) {
      // rem is below 62, so rem shifted left 32 bits with a word added still fits in 64 bits.
      const std::uint64_t cur = (rem << 32) | word;
      word = static_cast<std::uint32_t>(cur / kBase);
      rem = cur % kBase;
    }
    out[pos] = kAlphabet[rem];
  }
  return out;
}

helpers::Result<KsuidBytes> DecodeKsuid(std::string_view text) {
  if (text.size() != kKsuidTextLength) {
    return helpers::Fail(helpers::Errorf("invalid ksuid length {}", text.size()));
  }
  Words w{};
  for (const char c : text) {
    const int d = digitOf(c);
    if (d < 0) {
      return helpers::Fail(
          helpers::Errorf("invalid ksuid character {}", helpers::Quote(std::string_view(&c, 1))));
    }
    // w = w * 62 + d, least significant word last.
    std::uint64_t carry = static_cast<std::uint64_t>(d);
    // Multiplies by 62 and adds the digit, from the least significant word upward, carrying the
    // high 32 bits into the next word.
    for (std::size_t i = kWords; i-- > 0;) {
      const std::uint64_t cur = std::uint64_t{w[i]} * kBase + carry;
      w[i] = static_cast<std::uint32_t>(cur);
      carry = cur >> 32;
    }
    // A carry left over after the top word means the value needs more than 160 bits.
    if (carry != 0) {
      return helpers::Fail(helpers::Error::New("ksuid out of range"));
    }
  }
  KsuidBytes raw{};
  for (std::size_t i = 0; i < kWords; ++i) {
    raw[4 * i] = static_cast<std::uint8_t>(w[i] >> 24);
    raw[4 * i + 1] = static_cast<std::uint8_t>(w[i] >> 16);
    raw[4 * i + 2] = static_cast<std::uint8_t>(w[i] >> 8);
    raw[4 * i + 3] = static_cast<std::uint8_t>(w[i]);
  }
  return raw;
}

helpers::Result<std::string> NewKsuid(helpers::Time t, const RandomSource& random) {
  KsuidBytes raw{};
  const std::uint32_t ts = KsuidTimestamp(t);
  raw[0] = static_cast<std::uint8_t>(ts >> 24);
  raw[1] = static_cast<std::uint8_t>(ts >> 16);
  raw[2] = static_cast<std::uint8_t>(ts >> 8);
  raw[3] = static_cast<std::uint8_t>(ts);
  const std::span<std::uint8_t> payload(raw.data() + 4, kKsuidSize - 4);
  // An empty RandomSource falls back to SystemRandom; if the source fails, no identifier is made.
  if (auto err = random ? random(payload) : SystemRandom(payload)) {
    return helpers::Fail(err);
  }
  return EncodeKsuid(raw);
}

}  // namespace halStorage
