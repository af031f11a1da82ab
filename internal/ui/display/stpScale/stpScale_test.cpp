/*
 * Checks the ppm to mg/m³ factors and their decimal shifts against hand values for each standard.
 * It checks that the factor comes from the exact single precision steps in their order, and that
 * the shift changes where the factor crosses 10 to the power of ±0.5 and ±2.5. It also covers the
 * inverse, unusable molecular weights and the exact text lookup of the standard index.
 */
#include "internal/ui/display/stpScale/stpScale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace stpScale {
namespace {

TEST(StpScale, FactorAndShift) {
  struct row {
    int index;
    float mw;
    float factor;  // expected, to 1e-4 relative
    int shift;
  };
  // For example, index 0 with CO: 101.325 / 8.3145 / 298.15 × 28.01 ≈ 1.14489, and log10 ≈ 0.06
  // rounds to 0, giving shift 0. With a weight of 1000 the factor is 40.874, log10 1.61 rounds to
  // 2, and the shift is 1 − 2 = −1. With a weight of 2 the factor is 0.0817, log10 −1.09 rounds to
  // −1, and the shift is 1.
  const row rows[] = {
      {0, 28.01F, 1.14489F, 0},   // CO at 25 °C
      {1, 28.01F, 1.16442F, 0},   // 20 °C
      {2, 28.01F, 1.23333F, 0},   // 0 °C and 100 kPa
      {7, 28.01F, 1.23333F, 0},   // an unknown index counts as the last
      {-1, 28.01F, 1.23333F, 0},  //
      {0, 1000.0F, 40.8740F, -1}, {0, 2.0F, 0.0817480F, 1},
      {0, 48.0F, 1.96195F, 0},   // log10 0.29: rounds to 0
      {0, 100.0F, 4.08740F, 0},  // log10 0.61: exponent 1, shift 1 - 1
      {0, 0.0F, 0.0F, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "index " << r.index << " mw " << r.mw);
    const Scale s = Factor(r.index, r.mw);
    // The tolerance is relative, so the row with an expected factor of 0 must match exactly.
    EXPECT_NEAR(s.Factor, r.factor, r.factor * 1e-4F);
    EXPECT_EQ(s.Shift, r.shift);
  }
}

// An exact comparison: the same float operations in the same order must give identical bits, while
// double precision or another order could change the last digits.
TEST(StpScale, FactorIsSinglePrecisionInOrder) {
  const float kPa = 101325.0F / 1000.0F;
  const float expected = kPa / 8.3145F / (25.0F + 273.15F) * 28.01F;
  EXPECT_EQ(Factor(0, 28.01F).Factor, expected);
}

// Factor is linear in the molecular weight, so dividing the target by the factor for a weight of 1
// gives the weight that lands on that factor. Exponents 1 and 0 both give shift 0, which is why
// ~316 maps to shifts −2 and −1.
TEST(StpScale, ShiftFollowsTheRoundedExponent) {
  // Molecular weights that put the factor just either side of 10^±0.5.
  const float down = std::pow(10.0F, -0.5F) / Factor(0, 1).Factor;  // factor ~0.316
  EXPECT_EQ(Factor(0, down * 0.999F).Shift, 1);                     // exponent -1
  EXPECT_EQ(Factor(0, down * 1.001F).Shift, 0);                     // exponent 0
  const float big = std::pow(10.0F, 2.5F) / Factor(0, 1).Factor;    // factor ~316
  EXPECT_EQ(Factor(0, big * 1.001F).Shift, -2);                     // exponent 3
  EXPECT_EQ(Factor(0, big * 0.999F).Shift, -1);                     // exponent 2
}

// A weight of 2 has shift 1, so its inverse has −1, and a weight of 1000 has shift −1, so its
// inverse has 1. A weight of 0 returns {0, 0} without dividing.
TEST(StpScale, Inverse) {
  const Scale f = Factor(0, 2.0F);
  const Scale i = InverseFactor(0, 2.0F);
  EXPECT_EQ(i.Factor, 1.0F / f.Factor);
  EXPECT_EQ(i.Shift, -1);
  EXPECT_EQ(InverseFactor(0, 1000.0F).Shift, 1);
  EXPECT_EQ(InverseFactor(1, 0.0F), (Scale{0, 0}));
}

// A negative weight gives a negative factor, infinity gives an infinite factor, and NaN fails the
// greater-than-zero test. All three give shift 0, and only the shift is checked.
TEST(StpScale, UnusableMolecularWeights) {
  EXPECT_EQ(Factor(0, -5.0F).Shift, 0);
  EXPECT_EQ(Factor(0, std::numeric_limits<float>::infinity()).Shift, 0);
  EXPECT_EQ(Factor(0, std::numeric_limits<float>::quiet_NaN()).Shift, 0);
}

// The match is exact and case sensitive, so unknown or empty text falls back to index 0 (US EPA).
TEST(StpScale, StandardIndex) {
  EXPECT_EQ(StandardIndex("US EPA"), 0);
  EXPECT_EQ(StandardIndex("EC, UK"), 1);
  EXPECT_EQ(StandardIndex("IUPAC"), 2);
  EXPECT_EQ(StandardIndex("iupac"), 0);  // exact comparison
  EXPECT_EQ(StandardIndex("EC,UK"), 0);
  EXPECT_EQ(StandardIndex(""), 0);
}

}  // namespace
}  // namespace stpScale
