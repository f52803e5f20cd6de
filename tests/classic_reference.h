// The classic bands' documented arithmetic written out plainly, for the
// tests that compare the engine's bits with it (not the engine's code).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "PavikII.h"

namespace pavik_test {

constexpr int32_t kMiddle = 101, kUpper = 102, kLower = 103, kPercentB = 104;

// The documented order written out plainly for a finite series whose
// entries are all of one size (no entry leaves outsized): running sums,
// S / N, Q / N - mean * mean clamped at 0, |k| sqrt, the bands, percent-b.
inline std::vector<float> documented(const std::vector<float>& x, int32_t n,
                                     float deviations, int32_t which) {
  std::vector<float> out(x.size(), PAVIKII_NO_VALUE);
  const double k = std::fabs(static_cast<double>(deviations));
  double s = 0.0, q = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double e = x[i];
    s = s + e;
    q = e * e + q;
    if (i + 1 < static_cast<size_t>(n)) continue;
    const double mean = s / n;
    double var = q / n - mean * mean;
    if (var < 0.0) var = 0.0;
    const double dev = k * std::sqrt(var);
    const double upper = mean + dev, lower = mean - dev;
    const double width = upper - lower;
    switch (which) {
      case kMiddle: out[i] = static_cast<float>(mean); break;
      case kUpper: out[i] = static_cast<float>(upper); break;
      case kLower: out[i] = static_cast<float>(lower); break;
      default:
        if (width > 0.0) out[i] = static_cast<float>((e - lower) / width);
    }
    const double y = x[i + 1 - static_cast<size_t>(n)];
    s = s - y;
    q = q - y * y;
  }
  return out;
}

}  // namespace pavik_test
