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
// once for a whole run of them. The window is summed afresh as well when Q
// falls far below its peak since the last fresh sum (an outsized entry, or
// a run of them, has left); that can happen only a bounded number of times
// per window length (docs/exactness.md, "Behaviour at the edges").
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

// S and Q are summed afresh when an entry leaves and Q is below 2^-20 of
// its peak since they were last summed afresh. Each addition and removal
// since then rounded by up to 2^-53 of that peak, and the residue stays in
// the running sums for good: judged against the peak, which holds every
// outsized entry that came and went, no chain of them (each smaller than
// the one before) can hide its residue behind the next. Once the peak is
// within 2^20 of Q, what the window's stay left is at most about
// 2^-33 * Q per operation, which the variance's cancellation magnifies:
// after an entry just under this bound, the touch levels stay within
// about 2e-6 of a fresh sum's (with 2^26, up to 1e-4).
// Prices meet it only by falling a thousandfold within one stretch between
// fresh sums.
constexpr double kPeakOverQ = 1048576.0;  // 2^20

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
    peak = q;  // a fresh sum, and Q only grows while it is summed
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
    peak = q > peak ? q : peak;  // finite, so the comparison raises nothing
  }
  return x;
}

// S and Q summed afresh replace the running ones.
PAVIKII_INLINE void Window::refresh(const Sums& fresh) {
  s = fresh.s;
  q = fresh.q;
  peak = fresh.q;
}

// The oldest entry, v, leaves. `rest` sums the remaining entries afresh.
template <typename Rest>
PAVIKII_INLINE void Window::remove(float v, Rest&& rest) {
  if (!is_finite(v)) {
    count(v, -1);
    if (all_finite()) refresh(rest());
    return;
  }
  if (!all_finite()) return;
  const double y = widen_finite(v);
  s = s - y;
  q = q - y * y;
  if (above(peak, kPeakOverQ * q)) refresh(rest());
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
