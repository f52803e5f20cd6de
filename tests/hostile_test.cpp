// Inputs that make the outlier rules work hardest: runs of NaN and
// infinities, non-finite entries at every spacing around the window length,
// and geometric sequences whose every leaving entry is outsized. PavikII and
// the streaming engine must give, bit for bit, what the running sums give
// when the window is summed afresh every time a non-finite or outsized entry
// leaves it, the rule as written, computed here the plain way. And chains of
// outsized entries, each hiding behind the next, must leave no trace once
// they are gone, in every form of the computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "band_modes.h"
#include "band_stream.h"
#include "support.h"

using namespace pavik_test;

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t value_bits(float v) { return v != v ? 0x7FC00000u : bits(v); }

// The rule as written: running sums; after each slide, when the entry that
// left is not finite, or when the largest Q since the window was last summed
// afresh (or since the warm-up) exceeds 2^20 times what remains of Q, the
// window is summed afresh, oldest first.
std::vector<float> resumming(const std::vector<float>& series, int32_t n,
                             float deviations, int32_t mode) {
  const auto count = static_cast<int32_t>(series.size());
  std::vector<float> out(series.size(), -1.0f);
  double s = 0.0, q = 0.0;
  for (int32_t j = 0; j <= n - 3 && j < count; ++j) {
    out[static_cast<size_t>(j)] = NO_VALUE;
    const double e = series[static_cast<size_t>(j)];
    s = s + e;
    q = q + e * e;
  }
  double peak = q;
  const double k = deviations, nn = n;
  const double a = (nn - 1.0) * (nn - 1.0) + ((1.0 - nn) * k) * k;
  const double h = (k * k + (1.0 - nn)) * 2.0;
  const double l = static_cast<double>(static_cast<float>(k * k)) + 1.0;
  const double m = (-nn * k) * k;
  for (int32_t i = n - 2; i < count; ++i) {
    const double x = series[static_cast<size_t>(i)];
    s = s + x;
    q = x * x + q;
    if (q > peak) peak = q;
    const double b = h * s;
    const double c = (l * s) * s + m * q;
    const double d = b * b - (c * a) * 4.0;
    const bool solvable = std::isgreaterequal(d, 0.0);
    double r = 0.0;
    if (solvable) {
      const double up = (std::sqrt(d) - b) / (a + a);
      const double down = (-b - std::sqrt(d)) / (a + a);
      r = mode == 1 || mode == 3 ? up : down;
      if (mode == 3 || mode == 4) r = ((r / x) - 1.0) * 100.0;
    }
    float& o = out[static_cast<size_t>(i)];
    switch (mode) {
      case 5: o = solvable ? 1.0f : 0.0f; break;
      case 6: o = static_cast<float>(d); break;
      case 7: o = static_cast<float>(a); break;
      case 8: o = static_cast<float>(b); break;
      case 9: o = static_cast<float>(c); break;
      case 10: o = static_cast<float>(s); break;
      case 11: o = static_cast<float>(q); break;
      default: o = solvable ? static_cast<float>(r) : NO_VALUE;
    }
    const double y = series[static_cast<size_t>(i - n + 2)];
    s = s - y;
    q = q - y * y;
    if (!std::isfinite(y) || peak > 1048576.0 * q) {
      s = q = 0.0;
      for (int32_t j = i - n + 3; j <= i; ++j) {
        const double e = series[static_cast<size_t>(j)];
        s = s + e;
        q = q + e * e;
      }
      peak = q;
    }
  }
  return out;
}

struct Pattern {
  std::string name;
  std::function<float(int32_t i, int32_t n)> entry;
};

float price(int32_t i) { return 100.0f + static_cast<float>((i * 37) % 23); }

std::vector<Pattern> patterns() {
  std::vector<Pattern> p{
      {"all NaN", [](int32_t, int32_t) { return kNaN; }},
      {"all +inf", [](int32_t, int32_t) { return kInf; }},
      {"alternating infinities",
       [](int32_t i, int32_t) { return i % 2 ? -kInf : kInf; }},
      {"NaN and infinities in turn",
       [](int32_t i, int32_t) {
         const float cycle[] = {kNaN, kInf, -kInf, 5.0f};
         return cycle[i % 4];
       }},
      {"runs of missing values",
       [](int32_t i, int32_t) { return (i / 50) % 2 ? kNaN : price(i); }},
      // Each entry 2^-14 times the one before, then a gap of zeros longer
      // than the window: every entry of the chain leaves outsized.
      {"geometric chains",
       [](int32_t i, int32_t n) {
         const int32_t at = i % (n + 24);
         return at < 20 ? std::ldexp(1.0f, 127 - 14 * at) : 0.0f;
       }},
      {"geometric chains on prices",
       [](int32_t i, int32_t n) {
         const int32_t at = i % (n + 24);
         return at < 8 ? std::ldexp(1.0f, 100 - 14 * at) : price(i);
       }},
      {"outsized every 37th",
       [](int32_t i, int32_t) { return i % 37 ? price(i) : 3e30f; }},
  };
  // A non-finite entry every k-th position, for spacings around the window.
  for (int32_t offset : {-2, -1, 0, 1, 2}) {
    p.push_back({"NaN every N" + std::to_string(offset),
                 [offset](int32_t i, int32_t n) {
                   const int32_t k = std::max(1, n + offset);
                   return i % k == 0 ? kNaN : price(i);
                 }});
    p.push_back({"inf every N" + std::to_string(offset),
                 [offset](int32_t i, int32_t n) {
                   const int32_t k = std::max(1, n + offset);
                   return i % k == 0 ? (i / k % 2 ? kInf : -kInf) : price(i);
                 }});
  }
  for (int32_t k : {2, 3, 7}) {
    p.push_back({"NaN every " + std::to_string(k), [k](int32_t i, int32_t) {
                   return i % k == 0 ? kNaN : price(i);
                 }});
  }
  return p;
}

TEST(Hostile, EveryPatternGivesTheBitsOfResummingAtEveryExit) {
  int64_t compared = 0;
  for (const auto& pattern : patterns()) {
    for (int32_t n : {2, 3, 4, 5, 20, 63, 64, 65, 66, 130}) {
      std::vector<float> series(static_cast<size_t>(3 * n + 300));
      for (size_t i = 0; i < series.size(); ++i)
        series[i] = pattern.entry(static_cast<int32_t>(i), n);
      for (int32_t mode = 1; mode <= 11; ++mode) {
        for (float k : {1.5f, 2.0f}) {
          const auto want = resumming(series, n, k, mode);
          const auto got = run(series, n, k, mode, -1.0f);
          pavikii::BandStream stream(n, k);
          for (size_t i = 0; i < series.size(); ++i) {
            ASSERT_EQ(value_bits(got[i]), value_bits(want[i]))
                << pattern.name << ": period " << n << " k " << k << " mode "
                << mode << " at " << i;
            ASSERT_EQ(value_bits(stream.push(series[i], mode)),
                      value_bits(want[i]))
                << "stream, " << pattern.name << ": period " << n << " mode "
                << mode << " at " << i;
          }
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 4000);
}

// What the last position of a finite series should give, from its tail
// alone, summed in long double: the touch values, S and Q of the known
// window (the last N - 1 entries), and the classic band over the last N.
struct Fresh {
  long double upper, lower, s, q, middle, band_upper, band_lower;
};

Fresh fresh_tail(const std::vector<float>& series, int32_t n,
                 float deviations) {
  const auto end = static_cast<std::ptrdiff_t>(series.size());
  // Sum and sum of squared deviations of the last m entries, two passes.
  auto moments = [&](int32_t m) {
    long double sum = 0.0L, spread = 0.0L;
    for (auto i = end - m; i < end; ++i) sum += series[static_cast<size_t>(i)];
    const long double mean = sum / m;
    for (auto i = end - m; i < end; ++i) {
      const long double d = series[static_cast<size_t>(i)] - mean;
      spread += d * d;
    }
    return std::array<long double, 2>{sum, spread};
  };
  const auto [s, spread] = moments(n - 1);
  const long double nn = n, k = deviations;
  const long double q = spread + s * s / (nn - 1.0L);
  // The quadratic of the documented arithmetic, with its k^2 rounded to a
  // float inside c.
  const long double k2f = static_cast<float>(static_cast<double>(k * k));
  const long double a = (nn - 1.0L) * (nn - 1.0L) - (nn - 1.0L) * k * k;
  const long double b = 2.0L * s * (k * k + 1.0L - nn);
  const long double c = (1.0L + k2f) * s * s - nn * k * k * q;
  const long double root = std::sqrt(b * b - 4.0L * a * c);
  const auto [band_s, band_spread] = moments(n);
  const long double mean = band_s / nn;
  const long double dev = k * std::sqrt(band_spread / nn);
  return {(root - b) / (2.0L * a),
          (-b - root) / (2.0L * a),
          s,
          q,
          mean,
          mean + dev,
          mean - dev};
}

// Prices, then a chain of 2 to 4 outsized entries of either sign, each 2^6
// to 2^16 times smaller than the one before (next to it, or up to N - 2
// prices after, so that they may leave in different blocks of the blocked
// form), then at least 3N prices: each entry of the chain leaves behind one
// larger than the rest of the window, so only a rule that remembers the largest
// can tell that the sums still carry the first one's residue. Deviations
// around 2 with k^2 < N - 2, so that both touch values exist.
struct Chain {
  std::vector<float> series;
  int32_t n;
  float k;
};

Chain outlier_chain(Rng& rng) {
  Chain c;
  c.n = rng.integer(5, 50);
  c.k =
      static_cast<float>(rng.uniform(1.5, std::min(2.5, std::sqrt(c.n - 2.0))));
  const double level = std::pow(10.0, rng.uniform(0.0, 4.0));
  const double step = level * rng.uniform(0.001, 0.02);
  double price = level;
  auto prices = [&](int32_t count) {
    for (int32_t j = 0; j < count; ++j) {
      price = std::max(level * 0.1, price + step * rng.uniform(-1.0, 1.0));
      c.series.push_back(static_cast<float>(price));
    }
  };
  prices(rng.integer(0, c.n));
  double outlier = std::pow(10.0, rng.uniform(std::log10(level) + 1.0, 38.0));
  for (int32_t link = rng.integer(2, 4); link > 0; --link) {
    c.series.push_back(
        static_cast<float>(rng.integer(0, 1) ? outlier : -outlier));
    outlier = std::ldexp(outlier, -rng.integer(6, 16));
    prices(rng.integer(0, 1) ? 0 : rng.integer(1, c.n - 2));
  }
  prices(3 * c.n + rng.integer(0, c.n));
  return c;
}

bool near(float got, long double want) {
  return std::fabs(got - want) <= 1e-5L * std::fabs(want);
}

// The modes checked at the last position: upper, lower, S, Q and the
// classic middle, upper and lower band (which PavikII does not store).
constexpr std::array<int32_t, 7> kChecked{1, 2, 10, 11, 101, 102, 103};
constexpr size_t kTouchModes = 4;

void expect_fresh(const float* got, size_t modes, const Fresh& want,
                  const std::string& form, const Chain& c) {
  const long double w[] = {want.upper,  want.lower,      want.s,         want.q,
                           want.middle, want.band_upper, want.band_lower};
  for (size_t m = 0; m < modes; ++m)
    EXPECT_TRUE(near(got[m], w[m]))
        << form << ", mode " << kChecked[m] << ": " << got[m] << " for "
        << static_cast<double>(w[m]) << "; period " << c.n << " k " << c.k
        << ", " << c.series.size() << " entries";
}

// The last position by the exported function, by band_touch_modes and by
// the streaming engine.
void expect_every_form_fresh(const Chain& c) {
  const Fresh want = fresh_tail(c.series, c.n, c.k);
  const auto count = static_cast<int32_t>(c.series.size());
  std::array<float, kChecked.size()> exported{}, modes{}, streamed{};
  for (size_t m = 0; m < kTouchModes; ++m)
    exported[m] = run(c.series, c.n, c.k, kChecked[m]).back();
  std::vector<float> out(kChecked.size() * c.series.size());
  pavikii::band_touch_modes(c.series.data(), c.n, c.k, kChecked, count,
                            out.data());
  for (size_t m = 0; m < kChecked.size(); ++m)
    modes[m] = out[(m + 1) * c.series.size() - 1];
  pavikii::BandStream stream(c.n, c.k);
  for (float x : c.series) stream.push(x, kChecked, streamed.data());
  expect_fresh(exported.data(), kTouchModes, want, "PavikII", c);
  expect_fresh(modes.data(), kChecked.size(), want, "band_touch_modes", c);
  expect_fresh(streamed.data(), kChecked.size(), want, "the stream", c);
}

TEST(Hostile, ChainsOfOutliersLeaveNoResidue) {
  Rng rng(0xC4A1);
  for (int trial = 0; trial < 3000; ++trial) {
    expect_every_form_fresh(outlier_chain(rng));
    if (HasFailure()) return;
  }
}

TEST(Hostile, APoisonedSeriesRecovers) {
  // Prices, a chain of three outliers, then 200 prices of 100 to 104: the
  // last window holds only those.
  Chain c{
      {100, 101, 102, 101, 100, 99, 100, 101, 102, 101, 5e34f, -7e30f, -2e28f},
      20,
      2.0f};
  for (int32_t i = 1; i <= 200; ++i)
    c.series.push_back(static_cast<float>(100 + (i * 7) % 5));
  expect_every_form_fresh(c);
  EXPECT_EQ(run(c.series, c.n, c.k, 10).back(), 1938.0f);
}

}  // namespace
