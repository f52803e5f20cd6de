// The classic Bollinger band outputs (middle, band-upper, band-lower,
// percent-b) of the engine: against a two-pass band in long double, against
// the running sums written out in the documented order (bits), and the same
// bits from every way into the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "band_engine.h"
#include "band_modes.h"
#include "band_stream.h"
#include "classic_reference.h"
#include "support.h"

using namespace pavik_test;

namespace {

constexpr int32_t kClassic[] = {kMiddle, kUpper, kLower, kPercentB};
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Every classic output of a series, column-major, markers kept.
std::vector<float> classic(const std::vector<float>& series, int32_t n,
                           float k) {
  std::vector<float> out(4 * series.size(), -1.0f);
  pavikii::band_touch_modes(series.data(), n, k, kClassic,
                            static_cast<int32_t>(series.size()), out.data());
  return out;
}

// The band over entries i - n + 1 .. i, two passes in long double.
struct Reference {
  long double mean, sd, q_over_n;
};
Reference two_pass(const std::vector<float>& s, size_t i, int32_t n) {
  long double sum = 0, squares = 0, deviations = 0;
  for (size_t j = i + 1 - static_cast<size_t>(n); j <= i; ++j) {
    sum += s[j];
    squares += static_cast<long double>(s[j]) * s[j];
  }
  const long double mean = sum / n;
  for (size_t j = i + 1 - static_cast<size_t>(n); j <= i; ++j)
    deviations += (s[j] - mean) * (s[j] - mean);
  return {mean, std::sqrt(deviations / n), squares / n};
}

bool window_finite(const std::vector<float>& s, size_t i, int32_t n) {
  for (size_t j = i + 1 - static_cast<size_t>(n); j <= i; ++j)
    if (!std::isfinite(s[j])) return false;
  return true;
}

// Series of a few shapes, with a non-finite entry or two where asked.
struct Shape {
  const char* name;
  double level, step;
  bool non_finite;
};

TEST(ClassicBands, WithinTheRoundingOfATwoPassBandInLongDouble) {
  // The engine sums in one pass: the variance Q/N - mean^2 loses what the
  // sums' rounding holds, about eps * Q/N for every operation the running
  // sums went through. The bound allows 4 eps * Q/N for each position
  // passed, on the variance, so sqrt of that on sd; and one float rounding
  // of the result, 2^-23 relative, twice.
  const Shape shapes[] = {
      {"prices", 100.0, 0.02, false},
      {"large offset, small moves", 1e6, 0.0003, false},
      {"prices with NaN and infinity", 50.0, 0.05, true},
      {"tiny values", 1e-20, 0.1, false},
  };
  Rng rng(0xBA4D);
  for (const Shape& shape : shapes) {
    for (const int32_t n : {2, 3, 20, 65, 200}) {
      for (const float k : {2.0f, 0.5f, -1.5f, 0.0f}) {
        SCOPED_TRACE(::testing::Message()
                     << shape.name << ", period " << n << ", k " << k);
        auto s = random_walk(rng, 700, shape.level, shape.step);
        if (shape.non_finite) {
          s[100] = kNaN;
          s[300] = kInf;
          s[301] = -kInf;
        }
        const auto out = classic(s, n, k);
        const size_t count = s.size();
        for (size_t i = 0; i < count; ++i) {
          const float got[4] = {out[i], out[count + i], out[2 * count + i],
                                out[3 * count + i]};
          if (i + 1 < static_cast<size_t>(n) || !window_finite(s, i, n)) {
            for (const float g : got) ASSERT_TRUE(is_marker(g)) << "at " << i;
            continue;
          }
          const Reference r = two_pass(s, i, n);
          const long double eps = std::numeric_limits<double>::epsilon();
          const long double sd_error =
              std::sqrt(4 * eps * (i + 1) * r.q_over_n);
          const long double kk = std::fabs(k);
          const long double upper = r.mean + kk * r.sd;
          const long double lower = r.mean - kk * r.sd;
          auto near = [&](float g, long double want, long double slack) {
            const long double tolerance =
                std::fabs(want) * 0x1p-22L + slack + 1e-300L;
            return std::fabs(static_cast<long double>(g) - want) <= tolerance;
          };
          const long double mean_error = std::fabs(r.mean) * 4 * eps * (i + 1);
          ASSERT_TRUE(near(got[0], r.mean, mean_error))
              << "middle at " << i << ": " << got[0] << " vs "
              << static_cast<double>(r.mean);
          const long double band_error = mean_error + kk * sd_error;
          ASSERT_TRUE(near(got[1], upper, band_error)) << "upper at " << i;
          ASSERT_TRUE(near(got[2], lower, band_error)) << "lower at " << i;
          ASSERT_LE(got[2], got[1]) << "at " << i;
          // percent-b where the width is well above its error.
          const long double width = upper - lower;
          if (width > 8 * band_error + std::fabs(r.mean) * 0x1p-20L) {
            const long double pb = (s[i] - lower) / width;
            const long double pb_error =
                band_error * (1 + 2 * std::fabs(pb)) / (width - 2 * band_error);
            ASSERT_TRUE(near(got[3], pb, pb_error))
                << "percent-b at " << i << ": " << got[3] << " vs "
                << static_cast<double>(pb);
          } else if (k == 0.0f) {
            ASSERT_TRUE(is_marker(got[3])) << "at " << i;
          }
        }
      }
    }
  }
}

TEST(ClassicBands, TheDocumentedArithmeticBitForBit) {
  Rng rng(0xC1A5);
  const std::vector<float> flat(50, 41.25f);
  for (const int32_t n : {2, 5, 20, 64, 65, 300}) {
    for (const float k : {2.0f, 1.0f, -2.5f}) {
      const auto walk = random_walk(rng, 1000, 250.0, 0.01);
      for (const auto* s : {&walk, &flat}) {
        const auto out = classic(*s, n, k);
        for (size_t m = 0; m < 4; ++m) {
          const auto want = documented(*s, n, k, kClassic[m]);
          for (size_t i = 0; i < s->size(); ++i)
            ASSERT_EQ(bits(out[m * s->size() + i]), bits(want[i]))
                << "mode " << kClassic[m] << " period " << n << " k " << k
                << " at " << i << " of " << s->size();
        }
      }
    }
  }
  // Equal entries: the bands are the entry, and percent-b has no value.
  const auto out = classic(flat, 5, 2.0f);
  EXPECT_EQ(out[49], 41.25f);
  EXPECT_EQ(out[50 + 49], 41.25f);
  EXPECT_TRUE(is_marker(out[150 + 49]));
}

// NaN sign and payload are left open: every NaN alike.
uint32_t value_bits(float v) { return v != v ? 0x7FC00000u : bits(v); }

// A series that goes through every path of the running window: non-finite
// runs, an outsized entry that leaves and forces a re-sum, blocks of 64.
std::vector<float> hostile(Rng& rng, int32_t count) {
  auto s = random_walk(rng, count, 100.0, 0.03);
  for (size_t i = 37; i < s.size(); i += 211) s[i] = kNaN;
  for (size_t i = 90; i < s.size(); i += 401) s[i] = 3e18f;
  for (size_t i = 150; i + 1 < s.size(); i += 523)
    s[i] = kInf, s[i + 1] = -kInf;
  return s;
}

TEST(ClassicBands, SameBitsFromEveryWayIntoTheEngine) {
  // With touch modes in between and around them, alone, pushed one entry at
  // a time, saved and restored mid-way, and as one of two interleaved series.
  const std::vector<int32_t> modes{1,      kPercentB, kMiddle, 5,
                                   kUpper, kLower,    12};
  Rng rng(0x5A3E);
  for (const int32_t n : {2, 3, 21, 64, 130}) {
    const float k = 1.75f;
    const auto s = hostile(rng, 1500);
    const size_t count = s.size();
    std::vector<float> together(modes.size() * count, -1.0f);
    pavikii::band_touch_modes(s.data(), n, k, modes,
                              static_cast<int32_t>(count), together.data());
    pavikii::BandStream stream(n, k);
    std::vector<float> pushed(modes.size(), -1.0f);
    for (size_t i = 0; i < count; ++i) {
      if (i == count / 2) {
        // A stream restored from a copy's state goes on bit for bit.
        pavikii::BandStream twin(n, k);
        ASSERT_TRUE(twin.restore(stream.state()));
        stream = twin;
      }
      stream.push(s[i], modes, pushed.data());
      // (12 stores nothing: a stream keeps its own previous value there.)
      for (size_t m = 0; m < modes.size(); ++m) {
        if (modes[m] == 12) continue;
        ASSERT_EQ(value_bits(pushed[m]), value_bits(together[m * count + i]))
            << "stream, mode " << modes[m] << " period " << n << " at " << i;
      }
    }
    for (size_t m = 0; m < modes.size(); ++m) {
      std::vector<float> alone(count, -1.0f);
      pavikii::band_touch_modes(s.data(), n, k, std::span(&modes[m], 1),
                                static_cast<int32_t>(count), alone.data());
      for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(value_bits(alone[i]), value_bits(together[m * count + i]))
            << "alone, mode " << modes[m] << " period " << n << " at " << i;
      // The touch modes stay PavikII's; 12 is left as it was.
      if (modes[m] <= 12) {
        const auto want = run(s, n, k, modes[m], -1.0f);
        for (size_t i = 0; i < count; ++i)
          ASSERT_EQ(value_bits(want[i]), value_bits(together[m * count + i]))
              << "PavikII, mode " << modes[m] << " at " << i;
      }
    }
    // Two series interleaved: this one at even rows, a copy at odd rows.
    std::vector<float> rows(2 * count);
    std::vector<int32_t> codes(2 * count);
    for (size_t i = 0; i < count; ++i) {
      rows[2 * i] = rows[2 * i + 1] = s[i];
      codes[2 * i] = 0;
      codes[2 * i + 1] = 1;
    }
    const pavikii::BandSettings raw{n, k, modes, true};
    std::vector<float> grouped(modes.size() * rows.size(), -1.0f);
    ASSERT_TRUE(pavikii::group_every_row(raw, rows.data(), codes.data(),
                                         rows.size(), 2, grouped.data()));
    std::vector<int64_t> last(2);
    std::vector<float> last_values(2 * modes.size());
    ASSERT_TRUE(pavikii::group_last_row(raw, rows.data(), codes.data(),
                                        rows.size(), 2, last.data(),
                                        last_values.data()));
    for (size_t m = 0; m < modes.size(); ++m) {
      for (size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(value_bits(grouped[m * rows.size() + r]),
                  value_bits(together[m * count + r / 2]))
            << "grouped, mode " << modes[m] << " at row " << r;
      if (modes[m] == 12) continue;  // stores nothing: the marker there
      for (size_t g = 0; g < 2; ++g)
        ASSERT_EQ(value_bits(last_values[g * modes.size() + m]),
                  value_bits(together[m * count + count - 1]))
            << "last row, mode " << modes[m];
    }
  }
}

TEST(ClassicBands, MarkersWhereTheWindowIsNotFullOrNotFinite) {
  // Rows: the first N - 1 positions; a NaN for N positions; unless raw, NaN.
  const std::vector<float> s{1, 2, 3, 4, kNaN, 6, 7, 8, 9, 10};
  const auto out = classic(s, 3, 2.0f);
  const bool has_value[] = {false, false, true, true, false,
                            false, false, true, true, true};
  for (size_t m = 0; m < 4; ++m)
    for (size_t i = 0; i < s.size(); ++i)
      EXPECT_EQ(!is_marker(out[m * s.size() + i]), has_value[i])
          << "mode " << kClassic[m] << " at " << i;
  // Not raw: the markers are NaN, as for the modes.
  const pavikii::BandSettings settings{3, 2.0f, kClassic, false};
  std::vector<float> finished(4 * s.size());
  ASSERT_TRUE(pavikii::group_every_row(settings, s.data(), nullptr, s.size(), 1,
                                       finished.data()));
  for (size_t j = 0; j < finished.size(); ++j)
    EXPECT_EQ(std::isnan(finished[j]), !has_value[j % s.size()]) << j;
  // Period 1 or less: the marker everywhere, as for the modes.
  for (const float v : classic(s, 1, 2.0f)) EXPECT_TRUE(is_marker(v));
  // Fewer entries than the period: markers only.
  for (const float v : classic({1, 2, 3}, 4, 2.0f)) EXPECT_TRUE(is_marker(v));
  // A saved state whose band window counts more entries than it holds.
  pavikii::BandStream stream(3, 2.0f);
  float values[4];
  for (const float v : {1.0f, 2.0f, 3.0f}) stream.push(v, kClassic, values);
  auto state = stream.state();
  state.band_nans = 4;
  EXPECT_FALSE(pavikii::BandStream(3, 2.0f).restore(state));
}

}  // namespace
