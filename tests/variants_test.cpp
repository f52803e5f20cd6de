// The blocked, vectorized computation in every instruction-set variant the
// library is built with, against the plain one-position-at-a-time form, bit
// for bit, on many random series with outliers, non-finite entries and
// zeros, over every mode; and several modes in one pass (band_touch_modes)
// against PavikII, mode by mode.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "band_modes.h"
#include "band_modes_with.h"
#include "corpus.h"
#include "support.h"
#include "variants.h"

using namespace pavik_test;

namespace {

// Bits, with every NaN alike: operand order decides which NaN propagates,
// and NaN sign and payload are left open.
uint32_t value_bits(float v) { return v != v ? 0x7FC00000u : bits(v); }

// A random walk, with some of: outliers, infinities, NaN, markers, a chain
// of outliers each 2^6 to 2^16 times smaller than the one before (up to
// more than a block apart), runs of zeros and of one repeated value.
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
  if (count > 10 && rng.integer(0, 3) == 0) {
    double outlier = std::pow(10.0, rng.uniform(10, 38));
    for (int32_t j = rng.integer(0, count / 2), links = rng.integer(2, 4);
         j < count && links > 0; j += rng.integer(1, 80), --links) {
      v[static_cast<size_t>(j)] = static_cast<float>(outlier);
      outlier = std::ldexp(-outlier, -rng.integer(6, 16));
    }
  }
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

// Every mode a call may give: 0 or less, the eleven, and beyond.
constexpr int32_t kFirstMode = -1, kLastMode = 12;

// The mode subsets tried on one series: all modes at once, each alone, the
// four touch values, and random ones (any order, repeats allowed).
std::vector<std::vector<int32_t>> mode_subsets(Rng& rng, int random) {
  std::vector<std::vector<int32_t>> subsets;
  std::vector<int32_t> all;
  for (int32_t m = kFirstMode; m <= kLastMode; ++m) {
    all.push_back(m);
    subsets.push_back({m});
  }
  subsets.push_back(all);
  subsets.push_back({PAVIKII_UPPER_TOUCH_VALUE, PAVIKII_LOWER_TOUCH_VALUE,
                     PAVIKII_UPPER_TOUCH_PERCENT, PAVIKII_LOWER_TOUCH_PERCENT});
  for (int r = 0; r < random; ++r) {
    std::vector<int32_t> s(static_cast<size_t>(rng.integer(1, 8)));
    for (int32_t& m : s) m = rng.integer(kFirstMode, kLastMode);
    subsets.push_back(s);
  }
  return subsets;
}

// Each column of band_touch_modes, by every variant and by the chosen one,
// against PavikII in that mode, bit for bit (NaN as NaN), with the entries
// PavikII leaves alone left alone.
void expect_modes_match(const std::vector<float>& series, int32_t period,
                        float k,
                        const std::vector<std::vector<int32_t>>& subsets) {
  const auto count = static_cast<int32_t>(series.size());
  std::vector<std::vector<float>> want;
  for (int32_t m = kFirstMode; m <= kLastMode; ++m)
    want.push_back(run(series, period, k, m, -1.0f));
  const auto all = variants();
  for (const auto& modes : subsets) {
    for (size_t v = 0; v <= all.size(); ++v) {
      std::vector<float> out(modes.size() * series.size(), -1.0f);
      std::string name = "chosen";
      if (v < all.size()) {
        name = all[v].name;
        pavikii::band_touch_modes_with(*all[v].built, series.data(), period, k,
                                       modes, count, out.data());
      } else {
        pavikii::band_touch_modes(series.data(), period, k, modes, count,
                                  out.data());
      }
      for (size_t c = 0; c < modes.size(); ++c) {
        const auto& w = want[static_cast<size_t>(modes[c] - kFirstMode)];
        for (size_t i = 0; i < series.size(); ++i) {
          ASSERT_EQ(value_bits(out[c * series.size() + i]), value_bits(w[i]))
              << name << ": period " << period << " k " << k << " column " << c
              << " (mode " << modes[c] << ") of " << modes.size() << " at " << i
              << " of " << series.size();
        }
      }
    }
  }
}

TEST(ManyModes, EveryColumnGivesPavikIIsBitsOnTheCorpus) {
  Rng rng(0xC01u);
  // The corpus visits every mode of one series, period and k in a row.
  const std::vector<float>* last = nullptr;
  int32_t last_period = 0;
  float last_k = 0.0f;
  std::vector<Call> calls;
  for_each_corpus_call([&](const Call& c) { calls.push_back(c); });
  int groups = 0;
  for (const Call& c : calls) {
    if (last != nullptr && *last == c.series && last_period == c.period &&
        bits(last_k) == bits(c.deviations))
      continue;
    last = &c.series;
    last_period = c.period;
    last_k = c.deviations;
    expect_modes_match(c.series, c.period, c.deviations, mode_subsets(rng, 4));
    if (HasFatalFailure()) return;
    ++groups;
  }
  EXPECT_GT(groups, 400);
}

TEST(ManyModes, EveryColumnGivesPavikIIsBitsOnRoughSeries) {
  Rng rng(0xC02u);
  for (int trial = 0; trial < 300; ++trial) {
    const int32_t n = rng.integer(2, 150);
    const auto series = rough_series(rng, rng.integer(0, 700));
    const float k = static_cast<float>(rng.uniform(0, 1.5) *
                                       std::sqrt(static_cast<double>(n - 1)));
    expect_modes_match(series, n, k, mode_subsets(rng, 3));
    if (HasFatalFailure()) return;
  }
}

TEST(ManyModes, WritesNothingWithoutArraysModesOrEntries) {
  const std::vector<float> series{10, 11, 12, 11, 13};
  const int32_t modes[] = {1, 6};
  std::vector<float> out(10, -1.0f);
  pavikii::band_touch_modes(nullptr, 3, 1.0f, modes, 5, out.data());
  pavikii::band_touch_modes(series.data(), 3, 1.0f, {}, 5, out.data());
  pavikii::band_touch_modes(series.data(), 3, 1.0f, modes, 0, out.data());
  pavikii::band_touch_modes(series.data(), 3, 1.0f, modes, -4, out.data());
  pavikii::band_touch_modes(series.data(), 3, 1.0f, modes, 5, nullptr);
  for (float v : out) EXPECT_EQ(bits(v), bits(-1.0f));
}

}  // namespace
