// The engine of many series: every series of an interleaved feed gets, row
// by row or from whole arrays, the bits PavikII stores on that series alone;
// the last-row forms give the last row of the full output; text keys give
// the codes of first appearance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "band_engine.h"
#include "band_modes.h"
#include "corpus.h"
#include "series_keys.h"
#include "support.h"

using namespace pavik_test;

namespace {

// NaN sign and payload are left open: every NaN alike.
uint32_t value_bits(float v) { return v != v ? 0x7FC00000u : bits(v); }

// Every mode PavikII takes, 12 (which stores nothing) included.
std::vector<int32_t> every_mode() {
  std::vector<int32_t> m;
  for (int32_t mode = -1; mode <= 12; ++mode) m.push_back(mode);
  return m;
}

// Where the engine leaves a value alone (mode 12), the caller's fill stays.
constexpr float kFill = -7.25f;

// A long table: several series of different lengths (one shorter than the
// warm-up, one with non-finite entries and an outlier, one flat), their
// rows interleaved at random, each series' rows in order.
struct Feed {
  std::vector<std::vector<float>> series;
  std::vector<float> values;
  std::vector<int32_t> codes;
  std::vector<size_t> position;  // of each row within its series
};

Feed interleaved_feed(uint64_t seed) {
  Rng rng(seed);
  Feed f;
  const float inf = std::numeric_limits<float>::infinity();
  for (int s = 0; s < 7; ++s)
    f.series.push_back(random_walk(rng, rng.integer(120, 300),
                                   s == 2 ? 0.001 : 50.0 * (s + 1), 0.02));
  f.series.push_back({3.0f, 4.0f});  // shorter than the warm-up
  f.series.push_back(std::vector<float>(90, 42.5f));
  auto& spiky = f.series[1];
  spiky[30] = 1e12f;
  spiky[60] = inf;
  spiky[61] = -inf;
  spiky[80] = std::nanf("");
  spiky[100] = NO_VALUE;
  std::vector<size_t> next(f.series.size(), 0);
  size_t left = 0;
  for (const auto& s : f.series) left += s.size();
  for (; left > 0; --left) {
    size_t s;
    do {
      s = static_cast<size_t>(
          rng.integer(0, static_cast<int32_t>(f.series.size()) - 1));
    } while (next[s] == f.series[s].size());
    f.values.push_back(f.series[s][next[s]]);
    f.codes.push_back(static_cast<int32_t>(s));
    f.position.push_back(next[s]++);
  }
  return f;
}

// PavikII on each series alone, in each mode: want[s][m][i].
using Expected = std::vector<std::vector<std::vector<float>>>;
Expected alone(const Feed& f, int32_t period, float k,
               const std::vector<int32_t>& modes) {
  Expected want;
  for (const auto& s : f.series) {
    want.emplace_back();
    for (int32_t mode : modes)
      want.back().push_back(run(s, period, k, mode, kFill));
  }
  return want;
}

// What the engine writes for PavikII's value v: NaN for the marker unless
// raw.
uint32_t written(float v, bool raw) {
  return !raw && is_marker(v) ? 0x7FC00000u : value_bits(v);
}

// The engine's shares of work, each on a thread of its own.
void on_threads(size_t jobs, const std::function<void(size_t)>& job) {
  std::vector<std::thread> threads;
  for (size_t t = 0; t < jobs; ++t) threads.emplace_back(job, t);
  for (std::thread& t : threads) t.join();
}

struct Case {
  int32_t period;
  float deviations;
};
const Case kCases[] = {{2, 2.0f},  {3, 0.5f},   {5, 2.0f}, {20, 2.0f},
                       {57, 1.0f}, {400, 2.0f}, {1, 2.0f}};

TEST(SeriesGroup, EachSeriesOfAnInterleavedFeedIsPavikIIOnItAlone) {
  const Feed f = interleaved_feed(0xFEED);
  const std::vector<int32_t> modes = every_mode();
  for (const Case& c : kCases) {
    const Expected want = alone(f, c.period, c.deviations, modes);
    for (bool raw : {true, false}) {
      // Row by row.
      pavikii::SeriesGroup group({c.period, c.deviations, modes, raw});
      std::vector<float> got(modes.size());
      for (size_t i = 0; i < f.values.size(); ++i) {
        std::fill(got.begin(), got.end(), kFill);
        group.push(static_cast<uint32_t>(f.codes[i]), f.values[i], got.data());
        const auto& w = want[static_cast<size_t>(f.codes[i])];
        for (size_t m = 0; m < modes.size(); ++m)
          ASSERT_EQ(value_bits(got[m]), written(w[m][f.position[i]], raw))
              << "row " << i << " mode " << modes[m] << " period " << c.period
              << " raw " << raw;
      }
      EXPECT_EQ(group.size(), f.series.size());

      // Whole arrays, on the caller's thread and shared among threads.
      const size_t n = f.values.size();
      for (size_t parts : {1, 3}) {
        std::vector<float> all(n * modes.size(), kFill);
        ASSERT_TRUE(pavikii::group_every_row(
            {c.period, c.deviations, modes, raw}, f.values.data(),
            f.codes.data(), n, static_cast<uint32_t>(f.series.size()),
            all.data(), {parts, on_threads}));
        for (size_t i = 0; i < n; ++i) {
          const auto& w = want[static_cast<size_t>(f.codes[i])];
          for (size_t m = 0; m < modes.size(); ++m)
            ASSERT_EQ(value_bits(all[m * n + i]),
                      written(w[m][f.position[i]], raw))
                << "row " << i << " mode " << modes[m] << " period " << c.period
                << " raw " << raw << " parts " << parts;
        }
      }
    }
  }
}

TEST(SeriesGroup, LastRowOnlyIsTheLastRowOfTheFullOutput) {
  const Feed f = interleaved_feed(0x1A57);
  const std::vector<int32_t> modes = every_mode();
  const size_t n = f.values.size();
  const size_t width = modes.size();
  // One more series than the feed has: it has no rows.
  const auto groups = static_cast<uint32_t>(f.series.size() + 1);
  for (const Case& c : kCases) {
    for (bool raw : {true, false}) {
      const pavikii::BandSettings settings{c.period, c.deviations, modes, raw};
      std::vector<float> full(n * width, kFill);
      ASSERT_TRUE(pavikii::group_every_row(
          settings, f.values.data(), f.codes.data(), n, groups, full.data()));
      std::vector<int64_t> last(groups);
      std::vector<float> held(groups * width, kFill);
      ASSERT_TRUE(pavikii::group_last_row(settings, f.values.data(),
                                          f.codes.data(), n, groups,
                                          last.data(), held.data()));
      pavikii::SeriesGroup rows(settings);
      for (size_t i = 0; i < n; ++i)
        rows.hold(static_cast<uint32_t>(f.codes[i]), f.values[i]);
      for (uint32_t g = 0; g < groups; ++g) {
        std::vector<float> taken(width, kFill);
        const bool has_rows = g < f.series.size();
        EXPECT_EQ(rows.take_held(g, taken.data()), has_rows);
        if (!has_rows) {
          EXPECT_EQ(last[g], -1);
          for (size_t m = 0; m < width; ++m) {
            EXPECT_EQ(value_bits(held[g * width + m]), written(NO_VALUE, raw));
            EXPECT_EQ(value_bits(taken[m]), written(NO_VALUE, raw));
          }
          continue;
        }
        // The series' last row, found independently.
        int64_t want_last = -1;
        for (size_t i = 0; i < n; ++i)
          if (f.codes[i] == static_cast<int32_t>(g))
            want_last = static_cast<int64_t>(i);
        ASSERT_EQ(last[g], want_last);
        const auto row = static_cast<size_t>(want_last);
        for (size_t m = 0; m < width; ++m) {
          // A mode that stores nothing (12) leaves the caller's value in the
          // full output; the last row alone has none to leave: the marker.
          const uint32_t want = modes[m] > PAVIKII_WINDOW_SUM_OF_SQUARES
                                    ? written(NO_VALUE, raw)
                                    : value_bits(full[m * n + row]);
          EXPECT_EQ(value_bits(held[g * width + m]), want)
              << "series " << g << " mode " << modes[m] << " period "
              << c.period;
          EXPECT_EQ(value_bits(taken[m]), want)
              << "series " << g << " mode " << modes[m] << " period "
              << c.period;
        }
      }
    }
  }
}

TEST(SeriesGroup, WithoutCodesTheRowsAreOneSeries) {
  Rng rng(0x0E5);
  const auto series = random_walk(rng, 500, 100.0, 0.02);
  const std::vector<int32_t> modes{1, 2, 3, 4};
  const pavikii::BandSettings settings{20, 2.0f, modes, true};
  std::vector<float> out(series.size() * modes.size());
  ASSERT_TRUE(pavikii::group_every_row(settings, series.data(), nullptr,
                                       series.size(), 1, out.data()));
  for (size_t m = 0; m < modes.size(); ++m) {
    const auto want = run(series, 20, 2.0f, modes[m]);
    for (size_t i = 0; i < series.size(); ++i)
      ASSERT_EQ(bits(out[m * series.size() + i]), bits(want[i])) << i;
  }
  int64_t last = 0;
  std::vector<float> held(modes.size());
  ASSERT_TRUE(pavikii::group_last_row(settings, series.data(), nullptr,
                                      series.size(), 1, &last, held.data()));
  EXPECT_EQ(last, 499);
  for (size_t m = 0; m < modes.size(); ++m)
    EXPECT_EQ(bits(held[m]), bits(out[m * series.size() + 499]));
  // No rows, no series.
  EXPECT_TRUE(pavikii::group_every_row(settings, series.data(), nullptr, 0, 0,
                                       out.data()));
  EXPECT_TRUE(pavikii::group_last_row(settings, series.data(), nullptr, 0, 0,
                                      &last, held.data()));
}

TEST(SeriesGroup, ACodeOutsideTheGroupsWritesNothing) {
  const std::vector<float> values{1, 2, 3, 4, 5, 6};
  const std::vector<int32_t> modes{1, 2};
  const pavikii::BandSettings settings{3, 2.0f, modes, false};
  for (const std::vector<int32_t>& codes :
       {std::vector<int32_t>{0, 1, 0, 2, 1, 0},
        std::vector<int32_t>{0, 1, 0, -1, 1, 0}}) {
    std::vector<float> out(values.size() * modes.size(), kFill);
    std::vector<int64_t> last(2, 99);
    EXPECT_FALSE(pavikii::group_every_row(settings, values.data(), codes.data(),
                                          values.size(), 2, out.data()));
    EXPECT_FALSE(pavikii::group_last_row(settings, values.data(), codes.data(),
                                         values.size(), 2, last.data(),
                                         out.data()));
    for (float v : out) EXPECT_EQ(bits(v), bits(kFill));
    for (int64_t l : last) EXPECT_EQ(l, 99);
  }
  // Without codes, every row is series 0, which needs a group.
  std::vector<float> out(values.size() * modes.size(), kFill);
  EXPECT_FALSE(pavikii::group_every_row(settings, values.data(), nullptr,
                                        values.size(), 0, out.data()));
}

TEST(SeriesKeys, TextKeysGetTheCodesOfFirstAppearance) {
  // Many symbols (the table grows several times), mostly in the same order
  // at every date (the shortcut), sometimes not (the table), with keys that
  // differ only past 8 bytes, an empty one and one with a NUL byte; and,
  // for every length up to 20, keys that differ in one byte only, at each
  // position, and long keys that share their first and last 8 bytes.
  Rng rng(0x5EED);
  std::vector<std::string> symbols{"", std::string("A\0B", 3), "LONGNAME_1",
                                   "LONGNAME_2"};
  for (int s = 0; s < 300; ++s) symbols.push_back(std::to_string(s) + "S");
  for (size_t n = 1; n <= 20; ++n) {
    const std::string base(n, 'k');
    symbols.push_back(base);
    for (size_t at = 0; at < n; ++at) {
      for (const char c : {'\0', 'K', '\xFF'}) {
        std::string key = base;
        key[at] = c;
        symbols.push_back(key);
      }
    }
  }
  for (int s = 0; s < 40; ++s)
    symbols.push_back("FIRST8BY" + std::to_string(s) + "_LAST8BY");
  pavikii::SeriesKeys keys;
  std::map<std::string, uint32_t> want;
  for (int date = 0; date < 12; ++date) {
    for (size_t s = 0; s < symbols.size(); ++s) {
      const std::string& key =
          date % 4 == 3 ? symbols[static_cast<size_t>(rng.integer(
                              0, static_cast<int32_t>(symbols.size()) - 1))]
                        : symbols[s];
      const auto [it, added] =
          want.emplace(key, static_cast<uint32_t>(want.size()));
      (void)added;
      ASSERT_EQ(keys.code_of(key), it->second) << "date " << date;
    }
  }
  ASSERT_EQ(keys.size(), want.size());
  for (const auto& [key, code] : want) EXPECT_EQ(keys.key(code), key);
  EXPECT_EQ(keys.keys().size(), want.size());
}

TEST(BandTouchModes, EveryModeAtOnceIsEachModeAlone) {
  // The corpus, its calls of one series, period and deviations taken
  // together: every mode in one call, and each in a call of its own.
  const std::vector<int32_t> modes = every_mode();
  int64_t checked = 0;
  for_each_corpus_call([&](const Call& c) {
    if (c.mode != modes.front()) return;
    const size_t n = c.series.size();
    std::vector<float> out(n * modes.size(), kFill);
    pavikii::band_touch_modes(c.series.data(), c.period, c.deviations, modes,
                              static_cast<int32_t>(n), out.data());
    for (size_t m = 0; m < modes.size(); ++m) {
      const auto want = run(c.series, c.period, c.deviations, modes[m], kFill);
      // And the mode alone in a call of its own.
      std::vector<float> one(n, kFill);
      pavikii::band_touch_modes(c.series.data(), c.period, c.deviations,
                                std::span<const int32_t>(&modes[m], 1),
                                static_cast<int32_t>(n), one.data());
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(value_bits(out[m * n + i]), value_bits(want[i]))
            << "period " << c.period << " k " << c.deviations << " mode "
            << modes[m] << " at " << i << " of " << n;
        ASSERT_EQ(value_bits(one[i]), value_bits(want[i]))
            << "alone: period " << c.period << " k " << c.deviations << " mode "
            << modes[m] << " at " << i << " of " << n;
      }
    }
    ++checked;
  });
  EXPECT_GT(checked, 300);
}

}  // namespace
