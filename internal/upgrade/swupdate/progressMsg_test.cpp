// The progress message: every field at its offset in little-endian order, bounded texts,
// the state table and the clamped percentage.
#include "internal/upgrade/swupdate/progressMsg.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "internal/testsupport/testsupport.hpp"
#include "internal/upgrade/swupdate/testSupport.hpp"

namespace swupdate {
namespace {

using testing::Encode;
using testing::Fields;
using State = tpupgrade::UpgradeState;

// Every number gets distinct bytes, so a wrong offset, width or byte order shows up as a different
// value.
TEST(DecodeProgressMsg, ReadsEveryFieldAtItsOffset) {
  Fields f;
  f.magic = 0x11223344;
  f.status = 8;
  f.downloadPercent = 0x01020304;
  f.downloadBytes = 0x0102030405060708ULL;
  f.numSteps = 0xA1A2A3A4;
  f.curStepIndex = 0xB1B2B3B4;
  f.curStepPercent = 0xC1C2C3C4;
  // Texts that fill their fields have no NUL, so the decoder must stop at the field's end, where
  // the next field starts.
  f.imageName = std::string(256, 'i');   // fills its field: no terminator
  f.handlerName = std::string(64, 'h');  // likewise
  f.sourceType = 0xD1D2D3D4;
  f.information = "writing rootfs";
  std::string bytes = Encode(f);
  // Offsets 12 and 2412 are the two padding gaps; non-zero bytes there must not reach any field.
  bytes[12] = '\x7f';  // padding is ignored
  bytes[2412] = '\x7f';

  const auto m = DecodeProgressMsg(bytes);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_EQ(m->Magic, 0x11223344U);
  EXPECT_EQ(m->Status, 8U);
  EXPECT_EQ(m->DownloadPercent, 0x01020304U);
  EXPECT_EQ(m->DownloadBytes, 0x0102030405060708ULL);
  EXPECT_EQ(m->NumSteps, 0xA1A2A3A4U);
  EXPECT_EQ(m->CurStepIndex, 0xB1B2B3B4U);
  EXPECT_EQ(m->CurStepPercent, 0xC1C2C3C4U);
  EXPECT_EQ(m->CurImageName, std::string(256, 'i'));
  EXPECT_EQ(m->HandlerName, std::string(64, 'h'));
  EXPECT_EQ(m->SourceType, 0xD1D2D3D4U);
  // 14 is the byte count of "writing rootfs".
  EXPECT_EQ(m->InformationLen, 14U);
  EXPECT_EQ(m->Information, "writing rootfs");
}

// Fewer bytes than a message are an error; more are left for the next message.
TEST(DecodeProgressMsg, TakesExactlyOneMessage) {
  const std::string one = Encode({.status = 3, .information = "first"});
  // One byte short of 2416 is refused, and the error gives both counts.
  const auto shorter = DecodeProgressMsg(std::string_view(one).substr(0, kMessageSize - 1));
  ASSERT_FALSE(shorter.has_value());
  EXPECT_EQ(shorter.error().Message(), "progress message too short: 2415 of 2416 bytes");
  EXPECT_FALSE(DecodeProgressMsg("").has_value());

  // Two messages back to back: only the first is decoded, and the bytes after 2416 are ignored.
  const auto longer = DecodeProgressMsg(one + Encode({.status = 6, .information = "second"}));
  ASSERT_TRUE(longer.has_value());
  EXPECT_EQ(longer->Status, 3U);
  EXPECT_EQ(longer->Information, "first");
}

TEST(DecodeProgressMsg, TextsStayWithinTheirFieldsAndLengths) {
  const std::string full(2048, 'x');
  // Information's length field against its text: a length past the field reads the whole 2048
  // bytes, a short length cuts the text, and a NUL or the field's end stops it sooner.
  const struct {
    std::string information;
    std::uint32_t length;
    std::string want;
  } cases[] = {
      {full, 5000, full},                   // longer than the field: the whole field
      {full, 0xFFFFFFFF, full},             // the largest length
      {"hello world", 0, ""},               // nothing in use
      {"hello world", 5, "hello"},          // only the bytes in use
      {std::string("ab\0cd", 5), 5, "ab"},  // a NUL ends the text
      {full + "beyond", 2048, full},        // the field ends the text
  };
  for (const auto& c : cases) {
    const auto m =
        DecodeProgressMsg(Encode({.information = c.information, .informationLen = c.length}));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Information, c.want) << "length " << c.length;
  }
  const auto names = DecodeProgressMsg(
      Encode({.imageName = std::string("rootfs\0junk", 11), .handlerName = "raw"}));
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->CurImageName, "rootfs");
  EXPECT_EQ(names->HandlerName, "raw");
}

// Statuses 5, 7, 9 and the largest value have no mapping and must all give UnknownState.
TEST(StateOf, MapsEveryStatus) {
  const struct {
    std::uint32_t status;
    State want;
  } cases[] = {
      {0, State::Connecting},
      {1, State::InProgress},
      {2, State::InProgress},
      {3, State::Successful},
      {4, State::Failed},
      {5, State::UnknownState},
      {6, State::Done},
      {7, State::UnknownState},
      {8, State::InProgress},
      {9, State::UnknownState},
      {0xFFFFFFFF, State::UnknownState},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StateOf(c.status), c.want) << c.status;
  }
}

TEST(ProgressOf, StepsAndPercentsClampedToAWholePercentage) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // The cases cover the formula, NumSteps 0, and inputs that leave 0..100: index 0 gives a
  // negative quotient, {1, 5, 0} gives 400, and three maximal figures give about 100.99, truncated
  // to 100, with no 32-bit overflow.
  const struct {
    std::uint32_t steps, index, percent;
    int want;
  } cases[] = {
      {4, 2, 50, 37},           // (200 + 50 - 100) / 4, truncated
      {0, 0, 70, 70},           // no steps: the step's percentage
      {1, 1, 100, 100},         // the one step done
      {3, 3, 100, 100},         // the last step done
      {4, 0, 50, 0},            // index 0 would wrap around: clamped to 0
      {4, 0, 0, 0},             //
      {0, 0, 250, 100},         // above 100
      {1, 5, 0, 100},           // an index beyond the steps
      {kMax, kMax, kMax, 100},  // figures that overflow 32 bits
      {0, 0, kMax, 100},
  };
  for (const auto& c : cases) {
    ProgressMsg m;
    m.NumSteps = c.steps;
    m.CurStepIndex = c.index;
    m.CurStepPercent = c.percent;
    // The three inputs are printed so a failing case can be told apart.
    EXPECT_EQ(ProgressOf(m), c.want) << c.steps << " " << c.index << " " << c.percent;
  }
}

TEST(ToRecord, StateProgressAndInformationWithoutType) {
  const auto m = DecodeProgressMsg(Encode({.status = 8,
                                           .numSteps = 4,
                                           .curStepIndex = 2,
                                           .curStepPercent = 50,
                                           .information = "step two"}));
  ASSERT_TRUE(m.has_value());
  // UpgradeType stays empty, and the percentage is the same 37 as in the first ProgressOf case.
  EXPECT_EQ(ToRecord(*m), (tpupgrade::UpgradeProgress{.UpgradeType = "",
                                                      .State = State::InProgress,
                                                      .Progress = 37,
                                                      .Information = "step two"}));
  // A report carrying an error prints its message between the quotes after Err.
  ProgressReport report{*m, {}, helpers::Error::New("bad")};
  EXPECT_EQ(report.String(),
            "Err: 'bad',status: 8, NumSteps: 4, CurStepIndex: 2, CurStepPercent: 50, "
            "Info: 'step two'");
  report.err = {};
  // With no error the quotes are empty; only the first 18 characters are compared.
  EXPECT_EQ(report.String().substr(0, 18), "Err: '',status: 8,");
}

}  // namespace
}  // namespace swupdate
