// The streaming engine against PavikII: fed one entry at a time, it gives at
// every position the bits PavikII stores there, in every mode.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "band_stream.h"
#include "corpus.h"
#include "support.h"

using namespace pavik_test;

namespace {

// NaN sign and payload are left open: every NaN alike.
uint32_t value_bits(float v) { return v != v ? 0x7FC00000u : bits(v); }

TEST(Stream, EveryPositionOfTheCorpusInEveryMode) {
  int64_t calls = 0;
  for_each_corpus_call([&](const Call& c) {
    const float fill = -1.0f;
    const auto want = run(c.series, c.period, c.deviations, c.mode, fill);
    pavikii::BandStream stream(c.period, c.deviations);
    for (size_t i = 0; i < c.series.size(); ++i) {
      float got = fill;
      stream.push(c.series[i], std::span<const int32_t>(&c.mode, 1), &got);
      ASSERT_EQ(value_bits(got), value_bits(want[i]))
          << "period " << c.period << " k " << c.deviations << " mode "
          << c.mode << " at " << i << " of " << c.series.size();
    }
    EXPECT_EQ(stream.size(), static_cast<int64_t>(c.series.size()));
    ++calls;
  });
  EXPECT_GT(calls, 5000);
}

TEST(Stream, AllModesAtOnceAndPrefixByPrefix) {
  Rng rng(0x57EA);
  std::vector<int32_t> modes;
  for (int32_t m = -1; m <= 11; ++m) modes.push_back(m);
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t n = rng.integer(2, 70);
    const float k = static_cast<float>(rng.uniform(0.0, 5.0));
    auto series = random_walk(rng, rng.integer(1, 300), 100.0, 0.03);
    if (series.size() > 50) {
      series[20] = std::numeric_limits<float>::infinity();
      series[23] = std::nanf("");
      series[40] = 1e15f;
    }
    pavikii::BandStream stream(n, k);
    std::vector<float> got(modes.size());
    for (size_t i = 0; i < series.size(); ++i) {
      stream.push(series[i], modes, got.data());
      // The prefix that ends here, computed whole.
      const std::vector<float> prefix(series.begin(), series.begin() + i + 1);
      for (size_t m = 0; m < modes.size(); ++m)
        ASSERT_EQ(value_bits(got[m]),
                  value_bits(run(prefix, n, k, modes[m]).back()))
            << "period " << n << " mode " << modes[m] << " at " << i;
    }
  }
}

// A stream made without the classic band's window (the cheaper one a
// caller uses when it asks for no classic band) gives the same bits in
// every other mode, outliers and non-finite entries included, and never a
// number for a classic mode.
TEST(Stream, WithoutTheClassicWindowTheOtherModesKeepTheirBits) {
  Rng rng(0xC1A5);
  std::vector<int32_t> modes{1, 2, 5, 10, 11, 101, 104};
  for (int trial = 0; trial < 20; ++trial) {
    const int32_t n = rng.integer(2, 40);
    const float k = static_cast<float>(rng.uniform(0.0, 4.0));
    auto series = random_walk(rng, rng.integer(1, 200), 100.0, 0.03);
    if (series.size() > 30) {
      series[10] = 1e15f;
      series[12] = std::nanf("");
      series[25] = -std::numeric_limits<float>::infinity();
    }
    pavikii::BandStream stream(n, k, false);
    std::vector<std::vector<float>> want;
    for (const int32_t m : modes)
      want.push_back(m > 100 ? series : run(series, n, k, m));
    std::vector<float> got(modes.size());
    for (size_t i = 0; i < series.size(); ++i) {
      stream.push(series[i], modes, got.data());
      for (size_t m = 0; m < modes.size(); ++m)
        if (modes[m] > 100)
          ASSERT_TRUE(is_marker(got[m])) << "mode " << modes[m] << " at " << i;
        else
          ASSERT_EQ(value_bits(got[m]), value_bits(want[m][i]))
              << "period " << n << " mode " << modes[m] << " at " << i;
    }
  }
}

TEST(Stream, ResetStartsAgainAndShortPeriodsAreMarked) {
  const std::vector<float> series{10, 11, 12, 11, 13};
  pavikii::BandStream stream(3, 1.0f);
  for (float v : {5.0f, 7.0f, 1e20f}) stream.push(v, 1);
  stream.reset();
  EXPECT_EQ(stream.size(), 0);
  EXPECT_TRUE(is_marker(stream.push(10, 1)));
  EXPECT_EQ(bits(stream.push(11, 1)), 0x4135DB3Du);  // the worked example
  pavikii::BandStream one(1, 1.0f);
  for (float v : series) EXPECT_TRUE(is_marker(one.push(v, 10)));
}

}  // namespace
