// The classic Bollinger band as four more outputs of the engine: over the N
// entries ending at position i (entries i - N + 1 .. i), their mean, the
// mean plus and minus k population standard deviations, and where entry i
// lies between those two bands. Not PavikII's: it leaves an entry alone for
// these numbers, as for every number above its last mode. Internal: not
// installed.
//
// The arithmetic, each step one IEEE double operation in this order, from
// the window's running sums S and Q of the N entries (band_window.h, the
// same machinery and re-summing rules as the known window's, over one entry
// more) and the entry x:
//   mean  = S / N
//   var   = Q / N - mean * mean, then 0.0 where that is below 0.0 (the
//           rounding of a window of nearly equal entries can make it so)
//   dev   = |k| * sqrt(var)   (the sign of k is ignored, as in the modes)
//   upper = mean + dev,  lower = mean - dev
//   percent-b = (x - lower) / (upper - lower)
// Each output is its double rounded once to float. Where upper - lower is
// not above 0.0 (every entry of the window equal, or k = 0), percent-b has
// no value: the marker. Where the window holds a non-finite entry, every
// output is the marker (its sums are only counts then). The first N - 1
// positions are the marker: their windows are not full.
#pragma once

#include <cstdint>

#include "PavikII.h"
#include "band_classic_modes.h"
#include "band_fp.h"
#include "band_state.h"

namespace pavikii {

// What the classic band of a call needs besides the sums: N and |k|.
struct ClassicCoefficients {
  double n;
  double k;
};

PAVIKII_INLINE ClassicCoefficients classic_coefficients(int32_t n,
                                                        float deviations) {
  const double k = deviations;
  return {static_cast<double>(n), k < 0.0 ? -k : k};
}

// Whether a sum is finite, from its bits (no floating-point exception). Q
// of a window of finite floats always is: it is below 2^31 * 2^256.
PAVIKII_INLINE bool is_finite_sum(double v) {
  return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) !=
         0x7FF0000000000000ull;
}

// The value of classic output `which` at a position whose window of N
// entries has sums s and q, and whose entry is x.
PAVIKII_INLINE float classic_value(Classic which, const ClassicCoefficients& c,
                                   double s, double q, float x) {
  if (!is_finite_sum(s) || !is_finite_sum(q)) return PAVIKII_NO_VALUE;
  const double mean = s / c.n;
  if (which == Classic::middle) return static_cast<float>(mean);
  double var = q / c.n - mean * mean;
  if (above(0.0, var)) var = 0.0;
  const double dev = c.k * root(var);
  const double upper = mean + dev;
  const double lower = mean - dev;
  if (which == Classic::upper) return static_cast<float>(upper);
  if (which == Classic::lower) return static_cast<float>(lower);
  const double width = upper - lower;
  if (!above(width, 0.0)) return PAVIKII_NO_VALUE;
  return static_cast<float>((widen_finite(x) - lower) / width);
}

// One classic output's column: count floats from `out`.
struct ClassicColumn {
  Classic which;
  float* out;
};

// The classic columns' output step for the blocked pass of band_blocked.h,
// over the window of N entries (run there as a period of N + 1).
struct ClassicOutputs {
  const float* series;
  ClassicCoefficients k;
  const ClassicColumn* columns;
  int32_t size;

  PAVIKII_INLINE void operator()(int32_t at, int32_t len, const double* s,
                                 const double* q) const {
    for (int32_t m = 0; m < size; ++m) {
      float* o = columns[m].out + at;
      const float* x = series + at;
      for (int32_t j = 0; j < len; ++j)
        o[j] = classic_value(columns[m].which, k, s[j], q[j], x[j]);
    }
  }

  PAVIKII_INLINE float* written(int32_t at) const {
    return columns[0].out + at;
  }
};

}  // namespace pavikii
