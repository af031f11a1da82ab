/*
 * Checks the KSUID helpers against fixed encodings, rejected texts, sort order, timestamp clamping
 * and the use of the random source. Every known pair goes through EncodeKsuid and then
 * DecodeKsuid, so both directions are checked against the same text. The identifier tests inject a
 * RandomSource lambda so that the generated bytes can be predicted. Only the last test uses the
 * system source.
 */
#include "internal/hal/halStorage/ksuid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace halStorage {
namespace {

// Expects 40 hex digits, two per byte, first byte first.
KsuidBytes fromHex(std::string_view hex) {
  KsuidBytes raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) {
    raw[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  }
  return raw;
}

// The 0x3d and 0x3e cases bracket the first carry: 61 is the last single digit 'z', and 62 becomes
// "10".
TEST(Ksuid, KnownEncodings) {
  const struct {
    std::string_view hex;
    std::string_view text;
  } cases[] = {
      {"0000000000000000000000000000000000000000", "000000000000000000000000000"},
      {"ffffffffffffffffffffffffffffffffffffffff", "aWgEPTl1tmebfsQzFP4bxwgy80V"},
      // Timestamp 107608047, payload B5A1CD34B5F99D1154FB6853345C9735.
      {"0669f7efb5a1cd34b5f99d1154fb6853345c9735", "0ujtsYcgvSTl8PAuAdqWYSMnLOv"},
      {"000000000000000000000000000000000000003d", "00000000000000000000000000z"},
      {"000000000000000000000000000000000000003e", "000000000000000000000000010"},
      {"0000000100000000000000000000000000000000", "000007n42DGM5Tflk9n8mt7Fhc8"},
  };
  // Each case is checked both ways, so encoding and decoding must agree on the same pair.
  for (const auto& c : cases) {
    const KsuidBytes raw = fromHex(c.hex);
    EXPECT_EQ(EncodeKsuid(raw), c.text) << c.hex;
    auto back = DecodeKsuid(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(*back, raw) << c.text;
  }
}

// The cases follow the order of DecodeKsuid's checks: length first, then each character, then the
// 160-bit range, which a text one step past the maximum already exceeds.
TEST(Ksuid, DecodeRejectsBadTexts) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"", "invalid ksuid length 0"},
      {"0ujtsYcgvSTl8PAuAdqWYSMnLO", "invalid ksuid length 26"},
      {"0ujtsYcgvSTl8PAuAdqWYSMnL-v", "invalid ksuid character \"-\""},
      {"aWgEPTl1tmebfsQzFP4bxwgy80W", "ksuid out of range"},
      {"zzzzzzzzzzzzzzzzzzzzzzzzzzz", "ksuid out of range"},
  };
  for (const auto& c : cases) {
    auto got = DecodeKsuid(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.error);
  }
}

TEST(Ksuid, TextOrderIsByteOrder) {
  // A fixed seed gives the same identifiers on every run.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<KsuidBytes> ids(500);
  for (auto& id : ids) {
    // Few distinct leading bytes, so many pairs differ only further on.
    id[0] = static_cast<std::uint8_t>(byte(gen) % 3);
    for (std::size_t i = 1; i < id.size(); ++i) {
      id[i] = static_cast<std::uint8_t>(byte(gen));
    }
  }
  // std::array compares byte by byte, so sorting puts the identifiers in byte order; EXPECT_LE
  // allows equal neighbours.
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 1; i < ids.size(); ++i) {
    EXPECT_LE(EncodeKsuid(ids[i - 1]), EncodeKsuid(ids[i]));
  }
}

// For example, 1,700,000,000 minus the 1,400,000,000 epoch gives 300,000,000; Unix second 0 lies
// before the epoch and gives 0; the epoch plus 2^32 does not fit in 32 bits and saturates.
TEST(Ksuid, TimestampCountsFromTheEpochAndSaturates) {
  using std::chrono::seconds;
  const struct {
    std::int64_t unix;
    std::uint32_t want;
  } cases[] = {
      {1'400'000'000, 0},
      {1'700'000'000, 300'000'000},
      {0, 0},  // before the epoch
      {1'400'000'000 + 0xFFFFFFFFLL, 0xFFFFFFFF},
      {1'400'000'000 + 0x1'0000'0000LL, 0xFFFFFFFF},  // after the last second
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KsuidTimestamp(helpers::Time{seconds{c.unix}}), c.want) << c.unix;
  }
  // Fractions of a second are dropped, not rounded.
  EXPECT_EQ(KsuidTimestamp(helpers::Time{seconds{1'400'000'010}} + std::chrono::milliseconds{999}),
            10u);
}

TEST(Ksuid, NewTakesTheTimeAndTheRandomBytes) {
  const helpers::Time t{std::chrono::seconds{1'700'000'000}};
  int calls = 0;
  // Writes 0xA0, 0xA1 and so on, so the decoded bytes can be compared exactly, and checks that it
  // receives only the 16 bytes after the timestamp.
  auto counting = [&](std::span<std::uint8_t> out) {
    ++calls;
    EXPECT_EQ(out.size(), 16u);
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return helpers::Error{};
  };
  auto id = NewKsuid(t, counting);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(calls, 1);
  auto raw = DecodeKsuid(*id);
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(*raw, fromHex("11e1a300a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));  // 300000000 = 0x11E1A300

  const auto failure = helpers::Error::New("no entropy");
  // A failing source must come back as the very same error, which helpers::Is checks.
  auto failed = NewKsuid(t, [&](std::span<std::uint8_t>) { return failure; });
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(helpers::Is(failed.error(), failure));
}

TEST(Ksuid, SystemRandomGivesDifferentIdentifiers) {
  const helpers::Time t{std::chrono::seconds{1'700'000'000}};
  // Both identifiers share the same time, so their first four bytes match; they can differ only
  // through the system's random bytes.
  auto a = NewKsuid(t);
  auto b = NewKsuid(t);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->size(), kKsuidTextLength);
  EXPECT_NE(*a, *b);
  auto rawA = DecodeKsuid(*a);
  auto rawB = DecodeKsuid(*b);
  ASSERT_TRUE(rawA.has_value() && rawB.has_value());
  EXPECT_TRUE(std::equal(rawA->begin(), rawA->begin() + 4, rawB->begin()));
}

}  // namespace
}  // namespace halStorage
