// Inputs that make the outlier rules work hardest: runs of NaN and
// infinities, non-finite entries at every spacing around the window length,
// and geometric sequences whose every leaving entry is outsized. PavikII and
// the streaming engine must give, bit for bit, what the running sums give
// when the window is summed afresh every time a non-finite or outsized entry
// leaves it, the rule as written, computed here the plain way.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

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

}  // namespace
