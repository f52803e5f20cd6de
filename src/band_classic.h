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
#include "band_blocked.h"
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

// Masks from bits, all ones or 0, with the 64-bit integer operations that
// SSE2 has (shifts, additions, logic; no 64-bit comparison), so that the
// loop over positions vectorizes there too, and no floating-point exception.
PAVIKII_INLINE uint64_t ones_where(uint64_t bit) { return uint64_t{0} - bit; }

// Where a sum is finite: its exponent is not all ones. Q of a window of
// finite floats always is: it is below 2^31 * 2^256.
PAVIKII_INLINE uint64_t finite_mask(double v) {
  const uint64_t e = std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull;
  return ones_where(((e + 0x0010000000000000ull) >> 63) ^ 1);
}

// Where v is not below 0: its sign bit is clear.
PAVIKII_INLINE uint64_t not_negative_mask(double v) {
  return ones_where((std::bit_cast<uint64_t>(v) >> 63) ^ 1);
}

// Where v, which is not below 0, is above 0: its bits are not all 0.
PAVIKII_INLINE uint64_t above_zero_mask(double v) {
  return ones_where(((std::bit_cast<uint64_t>(v) - 1) >> 63) ^ 1);
}

// The four outputs, as doubles to be rounded to float, at a position whose
// window of N entries has sums s and q, and whose entry is x (widened:
// widen_finite): the arithmetic above, without branches, so that a
// loop over positions vectorizes. Where the window is not finite the
// arithmetic runs on zeros, and where the width is 0 percent-b divides by
// 1, and the marker is selected before the conversion: nothing is computed
// on a NaN or an infinity, and nothing divides by 0.
PAVIKII_INLINE void classic_lane(const ClassicCoefficients& c, double s,
                                 double q, double x, double& middle,
                                 double& band_upper, double& band_lower,
                                 double& band_percent_b) {
  const uint64_t finite = finite_mask(s) & finite_mask(q);
  const double mean = keep_or_zero(finite, s) / c.n;
  const double v = keep_or_zero(finite, q) / c.n - mean * mean;
  // Below 0 (its sign bit; it is never -0.0, a difference of equal values
  // being +0.0) becomes 0.
  const double var = keep_or_zero(not_negative_mask(v), v);
  const double dev = c.k * root(var);
  const double upper = mean + dev;
  const double lower = mean - dev;
  const double width = upper - lower;  // never below 0
  const uint64_t wide = finite & above_zero_mask(width);
  const double percent_b =
      (keep_or_zero(finite, x) - lower) / select(wide, width, 1.0);
  constexpr double marker = PAVIKII_NO_VALUE;
  middle = select(finite, mean, marker);
  band_upper = select(finite, upper, marker);
  band_lower = select(finite, lower, marker);
  band_percent_b = select(wide, percent_b, marker);
}

// The value of classic output `which` at one position (classic_lane).
PAVIKII_INLINE float classic_value(Classic which, const ClassicCoefficients& c,
                                   double s, double q, float x) {
  double v[4];
  classic_lane(c, s, q, widen_finite(x), v[0], v[1], v[2], v[3]);
  switch (which) {
    case Classic::middle: return static_cast<float>(v[0]);
    case Classic::upper: return static_cast<float>(v[1]);
    case Classic::lower: return static_cast<float>(v[2]);
    case Classic::percent_b: return static_cast<float>(v[3]);
  }
  return PAVIKII_NO_VALUE;
}

// One classic output's column: count floats from `out`.
struct ClassicColumn {
  Classic which;
  float* out;
};

// The classic columns' output step for the blocked pass of band_blocked.h,
// over the window of N entries (run there as a period of N + 1): the four
// outputs of up to kBlock positions in a loop that vectorizes, then the
// columns asked for.
struct ClassicOutputs {
  const float* series;
  ClassicCoefficients k;
  const ClassicColumn* columns;
  int32_t size;

  PAVIKII_INLINE void operator()(int32_t at, int32_t len, const double* s,
                                 const double* q) const {
    for (int32_t from = 0; from < len; from += kBlock) {
      const int32_t n = len - from < kBlock ? len - from : kBlock;
      double x[kBlock], values[4][kBlock];
      const float* entries = series + at + from;
      for (int32_t j = 0; j < n; ++j) x[j] = widen_finite(entries[j]);
      const double* sj = s + from;
      const double* qj = q + from;
      const ClassicCoefficients c = k;
      for (int32_t j = 0; j < n; ++j)
        classic_lane(c, sj[j], qj[j], x[j], values[0][j], values[1][j],
                     values[2][j], values[3][j]);
      for (int32_t m = 0; m < size; ++m) {
        const double* v = values[static_cast<int32_t>(columns[m].which) -
                                 static_cast<int32_t>(Classic::middle)];
        float* PAVIKII_RESTRICT o = columns[m].out + at + from;
        for (int32_t j = 0; j < n; ++j) o[j] = static_cast<float>(v[j]);
      }
    }
  }

  PAVIKII_INLINE float* written(int32_t at) const {
    return columns[0].out + at;
  }
};

}  // namespace pavikii
