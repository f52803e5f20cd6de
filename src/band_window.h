// The known window of a series as running sums S and Q: entries join and
// leave one at a time, as the written algorithm adds and subtracts them,
// with the rules for the entries that would spoil the sums for good.
// Internal: not installed.
//
// While the window holds non-finite entries, S and Q are what running sums
// would hold, and what summing the window afresh gives: NaN if it holds a
// NaN or both infinities, else the infinity it holds (Q: NaN if it holds a
// NaN, else +infinity). They follow from the counts alone (sums()), so
// entries joining or leaving then cost no arithmetic, and no re-sum, except
// when the last non-finite entry leaves: then the window is summed afresh,
// once for a whole run of them. An outsized finite entry leaving is
// re-summed as well; that can happen only a bounded number of times per
// window length (see README, "Behaviour at the edges").
//
// Counting, not adding, also keeps the arithmetic free of the invalid
// operation of inf + -inf and of widening a signaling NaN.
#pragma once

#include <limits>

#include "PavikII.h"
#include "band_fp.h"
#include "band_state.h"

namespace pavikii {

// Entries first .. last summed afresh, oldest first, as the warm-up does.
// Returned by value, so that the running sums of the hot loop stay in
// registers.
PAVIKII_INLINE Sums resum(const float* series, int32_t first, int32_t last) {
  Sums r{0.0, 0.0};
  for (int32_t j = first; j <= last; ++j) {
    const double e = series[j];
    r.s = r.s + e;
    r.q = r.q + e * e;
  }
  return r;
}

// An entry leaving the window whose square exceeds 2^26 times what remains
// of Q is outsized: its rounding residue would stay in the sums for good.
constexpr double kOutsized = 67108864.0;

PAVIKII_INLINE bool Window::all_finite() const {
  return (nans | up | down) == 0;
}

// S and Q of the window as it is.
PAVIKII_INLINE Sums Window::sums() const {
  if (all_finite()) return {s, q};
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const bool s_nan = (nans != 0) | ((up != 0) & (down != 0));
  return {s_nan ? nan : up != 0 ? inf : -inf, nans != 0 ? nan : inf};
}

// Counts a non-finite entry in or out (step 1 or -1), without branches: a
// run of non-finite entries takes this path at every position.
PAVIKII_INLINE void Window::count(float v, int32_t step) {
  const uint32_t b = std::bit_cast<uint32_t>(v);
  const int32_t nan = (b & 0x007FFFFFu) != 0;
  const int32_t negative = static_cast<int32_t>(b >> 31);
  nans += step & -nan;
  up += step & -((nan | negative) ^ 1);
  down += step & -(negative & (nan ^ 1));
}

// An entry of the warm-up, summed as the warm-up does (Q + e * e).
PAVIKII_INLINE void Window::warm(float v) {
  if (!is_finite(v)) {
    count(v, 1);
  } else if (all_finite()) {
    const double e = widen_finite(v);
    s = s + e;
    q = q + e * e;
  }
}

// The newest entry joins the window; returns it as a double. While the
// window holds non-finite entries, D is NaN (c is inf - inf or NaN), so a
// non-finite entry's own value is never used.
PAVIKII_INLINE double Window::add(float v) {
  if (!is_finite(v)) {
    count(v, 1);
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double x = widen_finite(v);
  if (all_finite()) {
    s = s + x;
    q = x * x + q;
  }
  return x;
}

// The oldest entry, v, leaves. `rest` sums the remaining entries afresh.
template <typename Rest>
PAVIKII_INLINE void Window::remove(float v, Rest&& rest) {
  if (!is_finite(v)) {
    count(v, -1);
    if (all_finite()) {
      const Sums r = rest();
      s = r.s;
      q = r.q;
    }
    return;
  }
  if (!all_finite()) return;
  const double y = widen_finite(v);
  const double yy = y * y;
  s = s - y;
  q = q - yy;
  if (above(yy, kOutsized * q)) {
    const Sums r = rest();
    s = r.s;
    q = r.q;
  }
}

// The warm-up: markers in out[0] .. out[N - 3] (as far as count reaches)
// while summing those entries.
PAVIKII_INLINE Window warm_up(const float* series, int32_t n, int32_t count,
                              float* out) {
  Window w;
  for (int32_t j = 0; j <= n - 3 && j < count; ++j) {
    out[j] = PAVIKII_NO_VALUE;
    w.warm(series[j]);
  }
  return w;
}

// The oldest entry of the window that ends at entry i of an array leaves;
// the rest, i - N + 3 .. i, are there to be summed afresh.
PAVIKII_INLINE void remove_oldest(const float* series, int32_t n, Window& w,
                                  int32_t i) {
  w.remove(series[i - n + 2],
           [&]() PAVIKII_LAMBDA_INLINE { return resum(series, i - n + 3, i); });
}

}  // namespace pavikii
