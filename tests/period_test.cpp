// Which periods and band widths leave any position a touch value: the
// answer of band_period.h against what PavikII itself stores.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "band_period.h"
#include "support.h"

using namespace pavik_test;

namespace {

// True when the upper or lower touch value is a finite number anywhere.
bool has_a_level(const std::vector<float>& series, int32_t period, float k) {
  for (const int32_t mode :
       {PAVIKII_UPPER_TOUCH_VALUE, PAVIKII_LOWER_TOUCH_VALUE})
    for (const float v : run(series, period, k, mode))
      if (std::isfinite(v) && !is_marker(v)) return true;
  return false;
}

TEST(Period, NeverSolvableExactlyWhenPavikIIStoresNoLevel) {
  // k, and the smallest period with levels as k^2 < N - 1 gives it by hand.
  const struct {
    float k;
    int32_t smallest;
  } cases[] = {{0.0f, 2},       {0.5f, 2},  {1.0f, 3},  {-1.0f, 3},
               {1.5f, 4},       {2.0f, 6},  {3.0f, 11}, {2.2360680f, 7},
               {2.2360678f, 6}, {6.0f, 38}, {7.5f, 58}};
  Rng rng(0x9E71);
  const auto series = random_walk(rng, 400, 100.0, 0.03);
  for (const auto& c : cases) {
    EXPECT_EQ(pavikii::smallest_period_with_levels(c.k), c.smallest)
        << "k " << c.k;
    // Period 2 has windows of one entry: flat, below.
    for (int32_t n = std::max(3, c.smallest - 3); n <= c.smallest + 3; ++n) {
      const bool never = pavikii::never_solvable(n, c.k);
      EXPECT_EQ(never, n < c.smallest) << "k " << c.k << " N " << n;
      EXPECT_EQ(has_a_level(series, n, c.k), !never)
          << "k " << c.k << " N " << n;
    }
  }
}

// A window whose entries are all equal has a band of no width, touched by
// that same value alone, whatever k: with k^2 >= N - 1 rounding may still
// let the module store it, and it is the only value that can appear.
TEST(Period, AFlatWindowIsTouchedByItsOwnValueAlone) {
  Rng rng(0xF1A7);
  const auto series = random_walk(rng, 400, 100.0, 0.03);
  std::vector<float> flat(60, 42.5f);
  for (const auto& [n, k] : {std::pair{2, 1.5f}, {2, 3.0f}, {5, 2.5f}}) {
    ASSERT_TRUE(pavikii::never_solvable(n, k));
    for (const auto& s : {series, flat})
      for (const int32_t mode :
           {PAVIKII_UPPER_TOUCH_VALUE, PAVIKII_LOWER_TOUCH_VALUE}) {
        const auto out = run(s, n, k, mode);
        for (size_t i = 1; i < s.size(); ++i) {
          if (!std::isfinite(out[i]) || is_marker(out[i])) continue;
          EXPECT_NEAR(out[i], s[i], s[i] * 1e-6)
              << "N " << n << " k " << k << " at " << i;
        }
      }
  }
}

// The warning concerns the modes whose values vanish with the levels: what
// PavikII stores in each mode with a period that has no levels.
TEST(Period, OnlyTheTouchModesLoseEveryValueToAPeriodWithoutLevels) {
  Rng rng(0x6A11);
  const auto series = random_walk(rng, 200, 100.0, 0.03);
  ASSERT_TRUE(pavikii::never_solvable(4, 2.0f));
  for (int32_t mode = -1; mode <= PAVIKII_WINDOW_SUM_OF_SQUARES; ++mode) {
    const auto out = run(series, 4, 2.0f, mode);
    bool has_value = false;
    for (size_t i = 2; i < out.size(); ++i)
      has_value = has_value || (std::isfinite(out[i]) && !is_marker(out[i]));
    EXPECT_EQ(pavikii::gives_levels(mode), !has_value) << "mode " << mode;
  }
  for (const int32_t band : {101, 102, 103, 104})
    EXPECT_FALSE(pavikii::gives_levels(band)) << band;

  const struct {
    std::vector<int32_t> modes;
    bool warned;
  } cases[] = {
      {{1, 2}, true},
      {{101, 4}, true},
      {{0}, true},
      {{101, 102, 103, 104}, false},
      {{5, 6, 7, 8, 9, 10, 11}, false},
      {{12}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pavikii::no_level_possible(4, 2.0f, c.modes), c.warned)
        << testing::PrintToString(c.modes);
    EXPECT_FALSE(pavikii::no_level_possible(6, 2.0f, c.modes));
  }
}

TEST(Period, NoPeriodHasLevelsForAHugeOrNonFiniteWidth) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const float k : {1e5f, -1e5f, 3e38f, inf})
    EXPECT_EQ(pavikii::smallest_period_with_levels(k), std::nullopt) << k;
  EXPECT_TRUE(
      pavikii::never_solvable(std::numeric_limits<int32_t>::max(), inf));
  // 46340^2 < INT32_MAX: a period still solves it.
  EXPECT_EQ(pavikii::smallest_period_with_levels(46340.0f),
            std::optional<int32_t>(46340 * 46340 + 2));
  // No claim for NaN.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(pavikii::never_solvable(20, nan));
  EXPECT_EQ(pavikii::smallest_period_with_levels(nan), std::nullopt);
}

}  // namespace
