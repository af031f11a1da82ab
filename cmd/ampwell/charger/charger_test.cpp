/*
 * Tests Charger against FakeOpener's recording bus, where each successful write shows up as a hex
 * line "address register low high". The fake supply either reports a chosen voltage or fails. The
 * tests cover start-up at both addresses, start-up failures, the charge-current and input-current
 * arithmetic, the supply-path switch and Close.
 */
#include "cmd/ampwell/charger/charger.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/ampwell/charger/fakeBus.hpp"

namespace charger {
namespace {

using Lines = std::vector<std::string>;

// Reports 3000 mA at mV, or fails with err whenever err is set.
class fakeSupply final : public supplySettings {
 public:
  helpers::Result<SupplySettings> Settings() override {
    if (err) {
      return helpers::Fail(err);
    }
    return SupplySettings{3000, mV};
  }
  int mV = 9000;
  helpers::Error err;
};

class ChargerTest : public ::testing::Test {
 protected:
  Charger make() {
    // Each Charger writes the setup register once, so tests call take() to drop that line before
    // checking later writes.
    auto c = Charger::New(kChargerBus, &supply_, opener_);
    EXPECT_TRUE(c.has_value()) << c.error().Message();
    return std::move(*c);
  }
  // The writes since the last call.
  Lines take() {
    // The mutex guards the shared write log; exchange empties it so each check sees only the new
    // writes.
    std::lock_guard lock(opener_.state->m);
    return std::exchange(opener_.state->writes, {});
  }

  FakeOpener opener_;
  fakeSupply supply_;
};

TEST_F(ChargerTest, StartUpWritesTheSetupRegisterAtTheUsualAddress) {
  Charger c = make();
  EXPECT_EQ(opener_.opened, (std::vector<std::string>{"I2C3"}));
  EXPECT_EQ(take(), Lines{"6b 04 f0 30"});
  EXPECT_EQ(c.Address(), kAddress);
  EXPECT_EQ(c.MaxChargeCurrent(), 0);
  EXPECT_FALSE(c.Charging());
}

TEST_F(ChargerTest, AChipAnsweringOnlyAtTheFallbackAddressGetsEveryLaterWrite) {
  // Writes to 0x6B fail, so New retries at 0x6A, and that address must carry every later write.
  opener_.state->failing = {kAddress};
  Charger c = make();
  EXPECT_EQ(c.Address(), kFallbackAddress);
  ASSERT_FALSE(c.SetMaxChargeCurrent(100));
  ASSERT_FALSE(c.SetMaxUSBInputCurrent(3000));
  // 100% at the default 9000 mV is 1280 mA, 20 steps, 0x0500. 3000 mA of input is 60 steps, 0x3c,
  // in the high byte.
  EXPECT_EQ(take(), (Lines{"6a 04 f0 30", "6a 02 00 05", "6a 0e 00 3c"}));
}

TEST_F(ChargerTest, StartUpFailures) {
  // When both addresses refuse, the error is the fallback's, and New must have closed the bus.
  opener_.state->failing = {kAddress, kFallbackAddress};
  auto c = Charger::New(kChargerBus, &supply_, opener_);
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().Message(), "writing to i2cDev: remote I/O error");
  EXPECT_TRUE(opener_.state->closed);

  FakeOpener refusing;
  refusing.openError = helpers::Error::New("no such bus");
  auto c2 = Charger::New(kChargerBus, &supply_, refusing);
  ASSERT_FALSE(c2.has_value());
  EXPECT_EQ(c2.error().Message(), "opening device: no such bus");
  // The wrapped open error still matches the original.
  EXPECT_TRUE(helpers::Is(c2.error(), refusing.openError));
}

TEST_F(ChargerTest, ChargeCurrentFollowsThePercentageAndTheSupplyVoltage) {
  const struct {
    float percent;
    int supplyMv;
    bool supplyFails;
    std::uint16_t requested;  // MaxChargeCurrent afterwards
    const char* write;        // register 0x02, low byte first
  } cases[] = {
      {100, 9000, false, 1280, "6b 02 00 05"},  // 20 steps of 64
      {100, 5000, false, 832, "6b 02 40 03"},   // 13 steps
      {50, 5000, false, 416, "6b 02 80 01"},    // 6 steps: 384
      {1, 9000, false, 84, "6b 02 40 00"},      // 12.8 → 13, raised to 84; one step
      {0, 9000, false, 0, "6b 02 00 00"},
      {100, 7000, false, 1280, "6b 02 00 05"},  // 7000 mV is already the high scale
      {100, 6999, false, 832, "6b 02 40 03"},
      {100, 5000, true, 1280, "6b 02 00 05"},   // unreadable supply counts as 9000 mV
      {0.05f, 5000, false, 84, "6b 02 40 00"},  // 0.4 rounds to 0 but the request is not 0
  };
  // Each case uses a new Charger with no earlier request, so the single write and the stored mA
  // come from this case alone.
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.percent << "% at " << tc.supplyMv << " mV");
    Charger c = make();
    take();
    supply_.mV = tc.supplyMv;
    // A failing supply makes the charger assume 9000 mV, so 5000 mV in that case is never seen.
    supply_.err = tc.supplyFails ? helpers::Error::New("unreadable") : helpers::Error{};
    ASSERT_FALSE(c.SetMaxChargeCurrent(tc.percent));
    EXPECT_EQ(take(), Lines{tc.write});
    EXPECT_EQ(c.MaxChargeCurrent(), tc.requested);
    EXPECT_EQ(c.Charging(), tc.requested != 0);
  }
}

TEST_F(ChargerTest, ChargeCurrentWithoutSupplySourceUsesTheHighScale) {
  auto c = Charger::New(kChargerBus, nullptr, opener_);
  ASSERT_TRUE(c.has_value());
  take();
  ASSERT_FALSE(c->SetMaxChargeCurrent(50));
  EXPECT_EQ(take(), Lines{"6b 02 80 02"});  // 640 mA, 10 steps
}

TEST_F(ChargerTest, ChargeCurrentOutOfRangeOrFailedWritesKeepTheLastValue) {
  Charger c = make();
  ASSERT_FALSE(c.SetMaxChargeCurrent(50));
  take();
  // NaN fails both comparisons and is refused like the out-of-range values, with nothing written.
  for (const float bad : {100.5f, -1.0f, std::nanf("")}) {
    EXPECT_EQ(c.SetMaxChargeCurrent(bad).Message(),
              "SetMaxChargeCurrent percent must be between 0 and 100");
  }
  EXPECT_EQ(take(), Lines{});

  // Only the next write fails. The stored 640 mA (50% at 9000 mV) and the charging flag must
  // survive it.
  opener_.state->failNextWrites = 1;
  EXPECT_EQ(c.SetMaxChargeCurrent(0).Message(),
            "setting charge current to 0 (0.00%): writing charge current: remote I/O error");
  EXPECT_EQ(c.MaxChargeCurrent(), 640);
  EXPECT_TRUE(c.Charging());
}

TEST_F(ChargerTest, InputCurrentLimit) {
  const struct {
    std::uint16_t mA;
    const char* write;  // register 0x0E: low byte 0, high byte the 50 mA steps
  } cases[] = {
      {3000, "6b 0e 00 3c"},                         // 60
      {100, "6b 0e 00 0a"},                          // raised to 500: 10
      {0, "6b 0e 00 0a"},    {7000, "6b 0e 00 7f"},  // 140 capped to 127
      {549, "6b 0e 00 0a"},  {65535, "6b 0e 00 7f"},
  };
  Charger c = make();
  take();
  for (const auto& tc : cases) {
    ASSERT_FALSE(c.SetMaxUSBInputCurrent(tc.mA));
    EXPECT_EQ(take(), Lines{tc.write}) << tc.mA;
  }

  // With the supply path off, a 3000 mA request writes 0.
  ASSERT_FALSE(c.DisableChargerPSU());
  ASSERT_FALSE(c.SetMaxUSBInputCurrent(3000));
  EXPECT_EQ(take(), Lines{"6b 0e 00 00"});
  // The path is switched back on so that the failing write below is a real register write.
  ASSERT_FALSE(c.EnableChargerPSU());

  opener_.state->failNextWrites = 1;
  EXPECT_EQ(c.SetMaxUSBInputCurrent(3000).Message(), "writing input current: remote I/O error");
}

TEST_F(ChargerTest, CloseClosesTheBus) {
  Charger c = make();
  EXPECT_FALSE(c.Close());
  EXPECT_TRUE(opener_.state->closed);
  // After Close the fake bus refuses writes with "bus closed", so an error is expected.
  EXPECT_TRUE(c.SetMaxUSBInputCurrent(500));  // the bus is gone
}

}  // namespace
}  // namespace charger
