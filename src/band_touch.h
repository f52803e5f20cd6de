// The band-touch computation at one position: the call's coefficients, what
// each mode stores, and the plain pass over a series that the blocked form
// (band_blocked.h) must match bit for bit. Internal: not installed.
//
// The quadratic: with known window sums S and Q and next entry x over N
// entries, the band-touch condition (x - mean)^2 = k^2 variance, times N^2,
// is a x^2 + b x + c = 0, with
//   a = (N - 1)^2 - (N - 1) k^2,  b = 2 S (k^2 + 1 - N),
//   c = (1 + k^2) S^2 - N k^2 Q,  D = b^2 - 4 a c,
// and the touch values are its roots (sqrt(D) -+ b) / 2a.
//
// This form divides and takes the square root only where a touch value
// exists, so it raises a floating-point exception only where that
// arithmetic does.
#pragma once

#include <cstdint>

#include "PavikII.h"
#include "band_fp.h"
#include "band_state.h"
#include "band_window.h"

namespace pavikii {

// What a call stores, by the mode it is given (mode_of).
enum class Mode : int32_t {
  upper = PAVIKII_UPPER_TOUCH_VALUE,
  lower = PAVIKII_LOWER_TOUCH_VALUE,
  upper_percent = PAVIKII_UPPER_TOUCH_PERCENT,
  lower_percent = PAVIKII_LOWER_TOUCH_PERCENT,
  solvable = PAVIKII_SOLVABLE_FLAG,
  discriminant = PAVIKII_DISCRIMINANT,
  quadratic = PAVIKII_QUADRATIC_COEFFICIENT,
  linear = PAVIKII_LINEAR_COEFFICIENT,
  constant = PAVIKII_CONSTANT_COEFFICIENT,
  sum = PAVIKII_WINDOW_SUM,
  sum_of_squares = PAVIKII_WINDOW_SUM_OF_SQUARES,
  none,  // beyond the last: evaluated positions are left as they were
};

// 0 or less is the lower touch value; beyond the last mode, nothing.
constexpr Mode mode_of(int32_t mode) {
  if (mode < PAVIKII_UPPER_TOUCH_VALUE) return Mode::lower;
  if (mode > PAVIKII_WINDOW_SUM_OF_SQUARES) return Mode::none;
  return static_cast<Mode>(mode);
}

constexpr bool is_root(Mode m) {
  return m == Mode::upper || m == Mode::lower || m == Mode::upper_percent ||
         m == Mode::lower_percent;
}
constexpr bool is_upper(Mode m) {
  return m == Mode::upper || m == Mode::upper_percent;
}
constexpr bool is_percent(Mode m) {
  return m == Mode::upper_percent || m == Mode::lower_percent;
}

PAVIKII_INLINE Coefficients coefficients(int32_t n, float deviations) {
  const double k = deviations;
  // (N - 1)^2 as a double product: N - 1 is exact in double, and its square
  // is exact up to N = 94906266 (below 2^53), rounded once above. Up to
  // N = 46341 it equals (N - 2) * N + 1 in 32-bit arithmetic. No 64-bit
  // integer conversion, which 32-bit x86 would do on the x87 unit.
  const double n1 = static_cast<double>(n) - 1.0;
  const double p = n1 * n1;
  const double one_minus_n = 1.0 - static_cast<double>(n);
  // Only l uses k^2 rounded to float.
  const float kf = static_cast<float>(k * k);
  Coefficients c{};
  c.a = p + (one_minus_n * k) * k;
  c.h = (k * k + one_minus_n) * 2.0;
  c.l = static_cast<double>(kf) + 1.0;
  c.m = (-static_cast<double>(n) * k) * k;
  c.a2 = c.a + c.a;
  return c;
}

// The value mode M stores at a position with sums s and q and entry x.
template <Mode M>
PAVIKII_INLINE float evaluate(const Coefficients& k, double s, double q,
                              double x) {
  if constexpr (M == Mode::sum) return static_cast<float>(s);
  if constexpr (M == Mode::sum_of_squares) return static_cast<float>(q);
  if constexpr (M == Mode::quadratic) return static_cast<float>(k.a);
  const double b = k.h * s;
  if constexpr (M == Mode::linear) return static_cast<float>(b);
  const double c = (k.l * s) * s + k.m * q;
  if constexpr (M == Mode::constant) return static_cast<float>(c);
  const double d = b * b - (c * k.a) * 4.0;
  if constexpr (M == Mode::discriminant) return static_cast<float>(d);
  const bool solvable = at_least(d, 0.0);
  if constexpr (M == Mode::solvable) return solvable ? 1.0f : 0.0f;
  if (!solvable) return PAVIKII_NO_VALUE;
  double r;
  if constexpr (is_upper(M)) {
    r = (root(d) - b) / k.a2;
  } else {
    r = (-b - root(d)) / k.a2;
  }
  if constexpr (is_percent(M)) r = ((r / x) - 1.0) * 100.0;
  return static_cast<float>(r);
}

// Calls f.template operator()<M>() for the mode a call gives, and nothing
// for Mode::none.
template <typename F>
PAVIKII_INLINE void with_mode(int32_t mode, F&& f) {
  switch (mode_of(mode)) {
    case Mode::upper: return f.template operator()<Mode::upper>();
    case Mode::lower: return f.template operator()<Mode::lower>();
    case Mode::upper_percent:
      return f.template operator()<Mode::upper_percent>();
    case Mode::lower_percent:
      return f.template operator()<Mode::lower_percent>();
    case Mode::solvable: return f.template operator()<Mode::solvable>();
    case Mode::discriminant: return f.template operator()<Mode::discriminant>();
    case Mode::quadratic: return f.template operator()<Mode::quadratic>();
    case Mode::linear: return f.template operator()<Mode::linear>();
    case Mode::constant: return f.template operator()<Mode::constant>();
    case Mode::sum: return f.template operator()<Mode::sum>();
    case Mode::sum_of_squares:
      return f.template operator()<Mode::sum_of_squares>();
    case Mode::none: return;
  }
}

// The same value by the mode a call gives; `keep` where it stores nothing.
PAVIKII_INLINE float evaluate(int32_t mode, const Coefficients& k, double s,
                              double q, double x, float keep) {
  float v = keep;
  with_mode(mode, [&]<Mode M>()
                      PAVIKII_LAMBDA_INLINE { v = evaluate<M>(k, s, q, x); });
  return v;
}

// One position of a series held in an array: entry i joins, out[i] is
// stored, and the oldest entry leaves.
template <Mode M>
PAVIKII_INLINE void step(const float* series, int32_t n, Window& w,
                         const Coefficients& k, int32_t i, float* out) {
  const double x = w.add(series[i]);
  const Sums at = w.sums();
  out[i] = evaluate<M>(k, at.s, at.q, x);
  remove_oldest(series, n, w, i);
}

// Positions N - 2 .. count - 1 in mode M, one at a time: the plain form,
// which the tests use as the reference for the blocked one.
template <Mode M>
PAVIKII_INLINE void run_plain(const float* series, int32_t n, Window w,
                              const Coefficients& k, int32_t count,
                              float* out) {
  for (int32_t i = n - 2; i < count; ++i) step<M>(series, n, w, k, i, out);
}

}  // namespace pavikii
