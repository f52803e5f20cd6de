// The documented examples, checked by their bits, and the rules for
// degenerate arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support.h"

using namespace pavik_test;

namespace {

const float kInf = std::numeric_limits<float>::infinity();

TEST(Marker, HasItsBitPattern) {
  EXPECT_EQ(bits(NO_VALUE), 0x7F7FC99Eu);
  EXPECT_EQ(static_cast<double>(NO_VALUE), 3.3999999521443642e38);
  EXPECT_NE(NO_VALUE, std::numeric_limits<float>::max());
}

struct Expected {
  int32_t mode;
  int32_t index;
  uint32_t bits;
};

// Period 3, deviations 1, series 10, 11, 12, 11, 13. At i = 1 the known
// window is {10, 11}: S = 21, Q = 221, a = 2, b = -42, c = 219, D = 12.
TEST(WorkedExample, EveryModeByItsBits) {
  const std::vector<float> series{10, 11, 12, 11, 13};
  const Expected table[] = {
      {1, 1, 0x4135DB3D},   {2, 1, 0x411A24C3},    {3, 1, 0x4054F5D2},
      {4, 1, 0xC146B1D2},   {5, 1, bits(1.0f)},    {6, 1, bits(12.0f)},
      {7, 1, bits(2.0f)},   {8, 1, bits(-42.0f)},  {9, 1, bits(219.0f)},
      {10, 1, bits(21.0f)}, {11, 1, bits(221.0f)}, {1, 2, 0x4145DB3D},
      {0, 1, 0x411A24C3},   {-7, 1, 0x411A24C3},
  };
  for (const auto& e : table) {
    // Each mode runs alone on the worked series, and entry 0 must be the marker because a single
    // known value is still inside the warm-up.
    const auto out = run(series, 3, 1.0f, e.mode);
    EXPECT_TRUE(is_marker(out[0])) << "mode " << e.mode;
    EXPECT_EQ(bits(out[static_cast<size_t>(e.index)]), e.bits)
        << "mode " << e.mode << " at " << e.index;
  }
}

TEST(WorkedExample, ReturnsZeroAfterAFullPassAndCountOtherwise) {
  const std::vector<float> series{10, 11, 12, 11, 13};
  std::vector<float> out(5);
  // Period 3 fits in five entries, so the full pass returns 0; period 7 does not, so the call
  // returns the count 5; mode 12 stores nothing yet still returns 0.
  EXPECT_EQ(PavikII(series.data(), 3, 1.0f, 1, 5, out.data()), 0);
  EXPECT_EQ(PavikII(series.data(), 7, 1.0f, 1, 5, out.data()), 5);
  EXPECT_EQ(PavikII(series.data(), 3, 1.0f, 12, 5, out.data()), 0);
}

TEST(ZeroDeviations, RoundingOfTheDiscriminantDecides) {
  // D is exactly 0: both touch values are the mean.
  const auto up = run({10, 11}, 3, 0.0f, 1);
  const auto down = run({10, 11}, 3, 0.0f, 2);
  EXPECT_EQ(up[1], 10.5f);
  EXPECT_EQ(down[1], 10.5f);

  // D comes out at -2^-40: no touch value.
  const std::vector<float> series{0.1f, 0.1f, 11.0f};
  // Mode 6 stores the discriminant itself; its bits pin the negative rounding residue. Modes 1 and
  // 2 must then give the marker, and the flag (mode 5) must be 0.
  EXPECT_EQ(bits(run(series, 4, 0.0f, 6)[2]), 0xAB800000u);
  EXPECT_TRUE(is_marker(run(series, 4, 0.0f, 1)[2]));
  EXPECT_TRUE(is_marker(run(series, 4, 0.0f, 2)[2]));
  EXPECT_EQ(bits(run(series, 4, 0.0f, 5)[2]), bits(0.0f));
}

TEST(DeviationsBeyondTheWindow, NothingIsSolvable) {
  // k^2 > N - 1: D < 0 wherever the window is not constant.
  const std::vector<float> series{10, 11, 12, 11, 13};
  // With k = 2 and period 3, k squared is 4, which exceeds N - 1 = 2. Modes 1 to 4 and 0 are
  // marked everywhere, while modes 5 and 6 still store the flag 0 and the negative D.
  const auto flag = run(series, 3, 2.0f, 5);
  const auto d = run(series, 3, 2.0f, 6);
  for (int32_t mode : {1, 2, 3, 4, 0}) {
    const auto out = run(series, 3, 2.0f, mode);
    for (size_t i = 0; i < series.size(); ++i) EXPECT_TRUE(is_marker(out[i]));
  }
  for (size_t i = 1; i < series.size(); ++i)
    EXPECT_EQ(bits(flag[i]), bits(0.0f));
  EXPECT_EQ(d[1], -96.0f);
  EXPECT_EQ(d[2], -96.0f);
  EXPECT_EQ(d[3], -96.0f);
  EXPECT_EQ(d[4], -384.0f);
}

TEST(QuadraticCoefficientZero, TouchValuesAreNaN) {
  // Period 5 with deviations 2: k^2 = N - 1, so a = h = b = D = 0.
  const std::vector<float> series{10, 11, 12, 11, 13, 14, 12};
  // Here a = (N - 1)^2 - (N - 1)k^2 = 16 - 4*4 = 0. The checks start at i = 3 = N - 2, where the
  // warm-up ends; the flag still reads 1 because D = 0 is not negative.
  const auto d = run(series, 5, 2.0f, 6);
  const auto flag = run(series, 5, 2.0f, 5);
  const auto a = run(series, 5, 2.0f, 7);
  for (size_t i = 3; i < series.size(); ++i) {
    EXPECT_EQ(bits(d[i]), bits(0.0f));
    EXPECT_EQ(flag[i], 1.0f);
    EXPECT_EQ(bits(a[i]), bits(0.0f));
  }
  for (int32_t mode : {1, 2, 3, 4, 0}) {
    const auto out = run(series, 5, 2.0f, mode);
    for (size_t i = 3; i < series.size(); ++i) EXPECT_TRUE(std::isnan(out[i]));
  }
}

TEST(PeriodTwo, NoWarmUpAndTheEntryItself) {
  const std::vector<float> series{10, 11.5f, 12, 0.3f, 7};
  // Deviations 1 makes a = 0.
  for (int32_t mode : {1, 2, 3, 4}) {
    // Period 2 with k = 1 gives a = 1 - 1 = 0, so each mode's value is NaN, with no warm-up marker
    // even at entry 0.
    const auto out = run(series, 2, 1.0f, mode);
    for (float v : out) EXPECT_TRUE(std::isnan(v)) << "mode " << mode;
  }
  // Otherwise D is 0 up to rounding: a touch value at or near the entry
  // itself, or none, as the flag says.
  for (float k : {0.0f, 0.5f, 0.75f}) {
    const auto up = run(series, 2, k, 1);
    const auto down = run(series, 2, k, 2);
    const auto flag = run(series, 2, k, 5);
    // The flag decides which branch each entry must meet. The tolerance scales with the entry, so
    // 12 allows about 1.2e-4.
    for (size_t i = 0; i < series.size(); ++i) {
      if (flag[i] == 1.0f) {
        EXPECT_NEAR(up[i], series[i], 1e-5 * series[i]) << k << " " << i;
        EXPECT_NEAR(down[i], series[i], 1e-5 * series[i]) << k << " " << i;
      } else {
        EXPECT_EQ(bits(flag[i]), bits(0.0f));
        EXPECT_TRUE(is_marker(up[i]) && is_marker(down[i]));
      }
    }
  }
}

TEST(Modes, OutsideOneToElevenFollowTheirRules) {
  Rng rng(7);
  const auto series = random_walk(rng, 300, 50.0, 0.02);
  // Mode 0 and every negative mode must match mode 2 bit for bit, down to the most negative
  // int32_t.
  const auto lower = run(series, 20, 1.5f, 2);
  for (int32_t mode : {0, -1, -1000, std::numeric_limits<int32_t>::min()}) {
    const auto out = run(series, 20, 1.5f, mode);
    for (size_t i = 0; i < series.size(); ++i)
      ASSERT_EQ(bits(out[i]), bits(lower[i])) << "mode " << mode << " at " << i;
  }
  for (int32_t mode : {12, 13, std::numeric_limits<int32_t>::max()}) {
    const auto out = run(series, 20, 1.5f, mode, -123.25f);
    // Period 20 leaves the first 18 entries (N - 2) as warm-up markers. After that, modes of 12
    // and above write nothing, so the caller's fill of -123.25 must survive.
    for (size_t i = 0; i < 18; ++i) EXPECT_TRUE(is_marker(out[i]));
    for (size_t i = 18; i < series.size(); ++i) ASSERT_EQ(out[i], -123.25f);
  }
}

TEST(Deviations, NegativeGivesWhatPositiveGives) {
  Rng rng(8);
  const auto series = random_walk(rng, 200, 20.0, 0.03);
  for (int32_t mode = 0; mode <= 11; ++mode) {
    for (float k : {0.0f, 0.7f, 2.0f, 3.1f, 5.0f}) {
      const auto plus = run(series, 14, k, mode);
      const auto minus = run(series, 14, -k, mode);
      // Exact bit equality means the sign of k must drop out before any rounding, in every mode
      // from 0 to 11.
      for (size_t i = 0; i < series.size(); ++i)
        ASSERT_EQ(bits(plus[i]), bits(minus[i]))
            << "mode " << mode << " k " << k << " at " << i;
    }
  }
}

TEST(ShortSeries, OnlyMarkersAndNothingElse) {
  const std::vector<float> series{1, 2, 3, 4, 5, 6};
  for (int32_t count = 0; count <= 6; ++count) {
    std::vector<float> out(6, -1.0f);
    // Period 8 never fits in six entries, so the call returns the count. Only the first `count`
    // entries become markers, and the rest keep -1.
    EXPECT_EQ(PavikII(series.data(), 8, 1.0f, 1, count, out.data()), count);
    for (int32_t i = 0; i < 6; ++i) {
      if (i < count)
        EXPECT_TRUE(is_marker(out[static_cast<size_t>(i)]));
      else
        EXPECT_EQ(out[static_cast<size_t>(i)], -1.0f);
    }
  }
  std::vector<float> out(6, -1.0f);
  // A negative count is returned unchanged, and no entry is written.
  EXPECT_EQ(PavikII(series.data(), 3, 1.0f, 1, -5, out.data()), -5);
  for (float v : out) EXPECT_EQ(v, -1.0f);
}

// Decisions for arguments the indicator itself cannot use.

TEST(PeriodBelowTwo, EveryEntryIsMarked) {
  const std::vector<float> series{1, 2, 3, 4};
  for (int32_t period : {1, 0, -1, std::numeric_limits<int32_t>::min()}) {
    for (int32_t mode : {1, 6, 12}) {
      std::vector<float> out(4, -1.0f);
      // Period 1, 0, -1 and INT32_MIN all return the count and mark every entry, even in mode 12,
      // which otherwise writes nothing.
      EXPECT_EQ(PavikII(series.data(), period, 1.0f, mode, 4, out.data()), 4);
      for (float v : out) EXPECT_TRUE(is_marker(v)) << period << " " << mode;
    }
  }
}

TEST(NullPointers, NothingIsReadOrWritten) {
  std::vector<float> out(4, -1.0f);
  const std::vector<float> series{1, 2, 3, 4};
  // A null input or output returns the count and writes nothing, whichever pointer is null.
  EXPECT_EQ(PavikII(nullptr, 3, 1.0f, 1, 4, out.data()), 4);
  for (float v : out) EXPECT_EQ(v, -1.0f);
  EXPECT_EQ(PavikII(series.data(), 3, 1.0f, 1, 4, nullptr), 4);
  EXPECT_EQ(PavikII(nullptr, 1, 1.0f, 1, 4, nullptr), 4);
}

TEST(HugePeriod, SquareOfNMinusOneIsExact) {
  // N = 50000 overflows (N - 1)^2 in 32 bits. With k = 1,
  // a = (N - 1)^2 - (N - 1) = 49999 * 49998 exactly.
  const int32_t n = 50000;
  Rng rng(3);
  const auto series = random_walk(rng, n + 40, 100.0, 0.01);
  const auto a = run(series, n, 1.0f, 7);
  // (N - 1)^2 = 2,499,900,001 is above INT32_MAX (2,147,483,647), so a stored from i = N must
  // equal the double product rounded to float.
  EXPECT_EQ(a[static_cast<size_t>(n)], static_cast<float>(49999.0 * 49998.0));
  const auto flag = run(series, n, 1.0f, 5);
  const auto up = run(series, n, 1.0f, 1);
  const auto down = run(series, n, 1.0f, 2);
  // The loop starts at N - 2, the first entry past the warm-up, and runs through the 40 extra
  // entries.
  for (size_t i = static_cast<size_t>(n) - 2; i < series.size(); ++i) {
    ASSERT_EQ(flag[i], 1.0f);
    EXPECT_GT(up[i], down[i]);
  }
}

// Entries that would leave a lasting residue in running sums.

TEST(Outliers, HugeEntryLeavesNoResidue) {
  const std::vector<float> series{50, 51, 52, 1e12f, 53, 54, 55, 56, 57, 58};
  const auto d = run(series, 3, 1.0f, 6);
  // From i = 5 the two-entry window is {53, 54}, then {54, 55} and so on, past the 1e12 at index
  // 3. As with {10, 11}, D must be exactly 12, so no trace of the outlier may remain in the
  // running sums.
  for (size_t i = 5; i < series.size(); ++i) EXPECT_EQ(d[i], 12.0f) << i;
  const auto flag = run(series, 3, 1.0f, 5);
  for (size_t i = 5; i < series.size(); ++i) EXPECT_EQ(flag[i], 1.0f) << i;
}

TEST(Outliers, InfinityLeavesNoNaN) {
  const std::vector<float> series{10, 11, 12, kInf, 11, 13};
  // Mode 10 holds the window sum: 10 + 11 = 21 and 11 + 12 = 23, then infinite while index 3 is
  // inside, then 11 + 13 = 24 once it leaves.
  const auto s = run(series, 3, 1.0f, 10);
  EXPECT_EQ(s[1], 21.0f);
  EXPECT_EQ(s[2], 23.0f);
  EXPECT_EQ(s[3], kInf);
  EXPECT_EQ(s[4], kInf);
  EXPECT_EQ(s[5], 24.0f);
  // The touch value is back to what the clean window gives.
  EXPECT_EQ(run(series, 3, 1.0f, 1)[5], run({11, 13}, 3, 1.0f, 1)[1]);
}

TEST(Outliers, NaNEntryLeavesNoNaN) {
  const std::vector<float> series{10, 11, std::nanf(""), 12, 11, 13, 12};
  // Mode 11 holds the sum of squares. The NaN at index 2 spoils the windows at 2 and 3, and at 4
  // the window {12, 11} gives 144 + 121.
  const auto q = run(series, 3, 1.0f, 11);
  EXPECT_TRUE(std::isnan(q[2]));
  EXPECT_TRUE(std::isnan(q[3]));
  EXPECT_EQ(q[4], 12.0f * 12.0f + 11.0f * 11.0f);
  const auto up = run(series, 3, 1.0f, 1);
  EXPECT_TRUE(is_marker(up[2]));
  EXPECT_FALSE(is_marker(up[4]));
}

TEST(Outliers, MarkersUsedAsInputLeaveNoResidue) {
  // Another indicator's output, its warm-up markers included, as input.
  std::vector<float> series{NO_VALUE, NO_VALUE, NO_VALUE};
  for (int r = 0; r < 5; ++r) series.insert(series.end(), {100, 101, 102});
  // With period 5 the window holds four entries. At i = 6 it spans indices 3 to 6, so from there
  // on no input marker is inside and the touch value repeats with the 100, 101, 102 cycle.
  const auto up = run(series, 5, 1.0f, 1);
  const float expected[] = {101.82f, 101.91f, 102.32f};
  for (size_t i = 6; i < series.size(); ++i)
    EXPECT_NEAR(up[i], expected[(i - 6) % 3], 0.01) << i;
}

}  // namespace
