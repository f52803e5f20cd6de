// An independent check: append a touch value to its known window and compute
// the Bollinger band over the N entries in long double, two-pass; the value
// must lie on the band it claims to touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support.h"

using namespace pavik_test;

namespace {

struct Band {
  long double mean;
  long double sd;  // population standard deviation
};

Band band(const float* window, int32_t known, long double next) {
  long double sum = next;
  for (int32_t j = 0; j < known; ++j) sum += window[j];
  const long double n = known + 1;
  const long double mean = sum / n;
  long double var = (next - mean) * (next - mean);
  for (int32_t j = 0; j < known; ++j)
    var += (window[j] - mean) * (window[j] - mean);
  return {mean, std::sqrt(var / n)};
}

struct Case {
  const char* name;
  double level;  // magnitude of the prices
};

class Reference : public ::testing::TestWithParam<Case> {};

// Tolerance, three parts.
// - The stored value is rounded to float: half an ulp, 2^-24 relative. Moving
//   the next entry by e moves (entry - band) by e * (N - 1 - k^2) / N, less
//   than e, so the distance to the band stays within that rounding.
// - The constant coefficient uses k^2 rounded to float, by design: an error
//   of up to 2^-24 * k^2 * S^2 in c, which moves a root by that over sqrt(D)
//   and the distance to the band by that times (N - 1 - k^2) / N. With
//   sqrt(D) = a * (r+ - r-) this is 2^-24 * k^2 * S^2 / (N (N - 1) gap).
// - The double arithmetic, mostly the discriminant's cancellation: about
//   eps * mean^2 / sd per unit of N, below 1e-9 relative for these windows.
// Twice the first two plus the third still catches a band with the wrong
// divisor (N - 1 for N moves it by about k * sd / (2N)).
long double tolerance(long double value, const Band& b, long double k,
                      int32_t n, long double sum, long double gap) {
  const long double scale =
      std::max({std::fabs(value), std::fabs(b.mean), k * b.sd});
  const long double rounded_square =
      k * k * sum * sum / (static_cast<long double>(n) * (n - 1) * gap);
  return (scale + rounded_square) * 0x1.0p-23L +
         1e-15L * n * b.mean * b.mean / std::max(b.sd, 1e-300L);
}

// The distance between the two touch values, from the window alone:
// sqrt(D) / a with D = 4 N k^2 (N - 1 - k^2) ((N - 1) Q - S^2) and
// a = (N - 1) (N - 1 - k^2).
long double touch_gap(const float* window, int32_t known, long double k) {
  long double s = 0, q = 0;
  for (int32_t j = 0; j < known; ++j) {
    s += window[j];
    q += static_cast<long double>(window[j]) * window[j];
  }
  const long double n = known + 1;
  const long double spread = known * q - s * s;
  return 2.0L * std::sqrt(n * k * k * spread / (known - k * k)) / known;
}

TEST_P(Reference, TouchValuesLieOnTheBand) {
  const Case c = GetParam();
  Rng rng(0x5EED0000u + static_cast<uint64_t>(c.level > 1 ? 1 : 2));
  int checked = 0;
  for (int trial = 0; trial < 150; ++trial) {
    const int32_t n = rng.integer(2, 200);
    const float k = static_cast<float>(rng.uniform(0.1, 0.97) *
                                       std::sqrt(static_cast<double>(n - 1)));
    const int32_t count = n - 2 + rng.integer(1, 60);
    // Steps of 0.5% to 5% keep sd / mean above 1e-3.
    const auto series =
        random_walk(rng, count, c.level, rng.uniform(0.005, 0.05));
    const auto up = run(series, n, k, 1);
    const auto down = run(series, n, k, 2);
    const auto up_pct = run(series, n, k, 3);
    const auto down_pct = run(series, n, k, 4);
    const auto flag = run(series, n, k, 5);
    const auto sum = run(series, n, k, 10);
    const auto squares = run(series, n, k, 11);
    for (int32_t i = n - 2; i < count; ++i) {
      const size_t at = static_cast<size_t>(i);
      const float* window = series.data() + (i - n + 2);
      const int32_t known = n - 1;
      if (n == 2) continue;  // a single-entry window has no band width
      ASSERT_EQ(flag[at], 1.0f) << "n " << n << " k " << k << " at " << i;
      const long double kk = k;
      long double s = 0, q = 0;
      for (int32_t j = 0; j < known; ++j) {
        s += window[j];
        q += static_cast<long double>(window[j]) * window[j];
      }
      const long double gap = touch_gap(window, known, kk);
      for (int side : {+1, -1}) {
        const float value = side > 0 ? up[at] : down[at];
        const Band b = band(window, known, value);
        const long double target = b.mean + side * kk * b.sd;
        ASSERT_NEAR(value, target, tolerance(value, b, kk, n, s, gap))
            << c.name << " side " << side << " n " << n << " k " << k << " at "
            << i;
        // The percent modes: series[i] * (1 + p / 100) lies there too.
        const float pct = side > 0 ? up_pct[at] : down_pct[at];
        const long double implied = series[at] * (1.0L + pct / 100.0L);
        ASSERT_NEAR(implied, target,
                    tolerance(value, b, kk, n, s, gap) +
                        std::fabs(series[at] * pct / 100.0L) * 0x1.0p-22L)
            << c.name << " percent side " << side << " n " << n << " at " << i;
      }
      ASSERT_NEAR(sum[at], s, std::fabs(s) * 0x1.0p-22L) << i;
      // Squares of tiny entries underflow in float, of huge ones overflow.
      if (q > std::numeric_limits<float>::max()) {
        ASSERT_TRUE(std::isinf(squares[at])) << i;
      } else {
        ASSERT_NEAR(squares[at], q,
                    std::max(q * 0x1.0p-22L,
                             static_cast<long double>(
                                 std::numeric_limits<float>::denorm_min())))
            << i;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST_P(Reference, BeyondTheWindowNothingIsSolvable) {
  const Case c = GetParam();
  Rng rng(0xBEEF + static_cast<uint64_t>(c.level > 1 ? 1 : 2));
  for (int trial = 0; trial < 100; ++trial) {
    const int32_t n = rng.integer(3, 200);
    const float k = static_cast<float>(rng.uniform(1.03, 3.0) *
                                       std::sqrt(static_cast<double>(n - 1)));
    const int32_t count = n - 2 + rng.integer(1, 40);
    const auto series = random_walk(rng, count, c.level, 0.02);
    const auto flag = run(series, n, k, 5);
    const auto up = run(series, n, k, 1);
    for (int32_t i = n - 2; i < count; ++i) {
      ASSERT_EQ(bits(flag[static_cast<size_t>(i)]), bits(0.0f));
      ASSERT_TRUE(is_marker(up[static_cast<size_t>(i)]));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Magnitudes, Reference,
                         ::testing::Values(Case{"prices", 100.0},
                                           Case{"tiny", 1e-30},
                                           Case{"huge", 1e30}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
