// The blocked, vectorized computation in every instruction-set variant the
// library is built with, against the plain one-position-at-a-time form, bit
// for bit, on many random series with outliers, non-finite entries and
// zeros, over every mode.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support.h"
#include "variants.h"

using namespace pavik_test;

namespace {

// Bits, with every NaN alike: operand order decides which NaN propagates,
// and NaN sign and payload are left open.
uint32_t value_bits(float v) { return v != v ? 0x7FC00000u : bits(v); }

// A random walk, with some of: outliers, infinities, NaN, markers, runs of
// zeros and of one repeated value.
std::vector<float> rough_series(Rng& rng, int32_t count) {
  auto v = random_walk(rng, count, std::pow(10.0, rng.uniform(-20, 20)),
                       rng.uniform(0.001, 0.1));
  const float specials[] = {1e12f,
                            -1e15f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::nanf(""),
                            NO_VALUE,
                            0.0f};
  const int spikes = rng.integer(0, 4);
  for (int s = 0; s < spikes && count > 0; ++s)
    v[static_cast<size_t>(rng.integer(0, count - 1))] =
        specials[rng.integer(0, 6)];
  if (count > 40 && rng.integer(0, 3) == 0) {
    const int32_t at = rng.integer(0, count - 30);
    const float fill = rng.integer(0, 1) ? 0.0f : v[static_cast<size_t>(at)];
    for (int32_t j = at; j < at + 25; ++j) v[static_cast<size_t>(j)] = fill;
  }
  return v;
}

TEST(Variants, EveryVariantGivesThePlainFormsBits) {
  const auto all = variants();
  Rng rng(0xB10C);
  int64_t compared = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int32_t n =
        rng.integer(0, 9) == 0 ? rng.integer(-1, 3) : rng.integer(2, 150);
    const auto series = rough_series(rng, rng.integer(0, 400));
    const double limit = n > 1 ? std::sqrt(static_cast<double>(n - 1)) : 1.0;
    const float ks[] = {0.0f, static_cast<float>(limit),
                        static_cast<float>(rng.uniform(0, 1.5) * limit)};
    for (float k : ks) {
      for (int32_t mode = -1; mode <= 12; ++mode) {
        if (n < 2) continue;
        const auto want = compute(plain, series, n, k, mode);
        for (const auto& v : all) {
          const auto got = compute(v.run, series, n, k, mode);
          for (size_t i = 0; i < series.size(); ++i) {
            ASSERT_EQ(value_bits(got[i]), value_bits(want[i]))
                << v.name << ": period " << n << " k " << k << " mode " << mode
                << " at " << i << " of " << series.size();
          }
          ++compared;
        }
        // And the exported function, with whichever variant it picked.
        const auto exported = run(series, n, k, mode, -1.0f);
        for (size_t i = 0; i < series.size(); ++i)
          ASSERT_EQ(value_bits(exported[i]), value_bits(want[i]))
              << "PavikII: period " << n << " k " << k << " mode " << mode
              << " at " << i;
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

}  // namespace
