// Helpers shared by the tests: bit access, a portable generator and series
// makers, so that every test builds its data the same way on every platform.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PavikII.h"
#include "rng.h"

namespace pavik_test {

inline uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
inline float from_bits(uint32_t b) { return std::bit_cast<float>(b); }
inline bool is_marker(float v) { return bits(v) == PAVIKII_NO_VALUE_BITS; }

// A random walk of prices around `level`, every step up to `step` times the
// level, as 32-bit floats.
inline std::vector<float> random_walk(Rng& rng, int32_t count, double level,
                                      double step) {
  std::vector<float> v(static_cast<size_t>(count));
  double p = level;
  for (auto& e : v) {
    p += level * step * (rng.uniform() * 2.0 - 1.0);
    if (p <= level * 0.1) p = level * 0.1;
    e = static_cast<float>(p);
  }
  return v;
}

inline std::vector<float> run(const std::vector<float>& series, int32_t period,
                              float deviations, int32_t mode,
                              float fill = 0.0f) {
  std::vector<float> out(series.size(), fill);
  PavikII(series.data(), period, deviations, mode,
          static_cast<int32_t>(series.size()), out.data());
  return out;
}

}  // namespace pavik_test
