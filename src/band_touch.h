// The band-touch computation, shared by the exported function and the tests
// that compare its instruction-set variants bit for bit. Internal: not
// installed.
//
// Every intermediate value is an IEEE double, each operation rounded on its
// own and performed in the order written. The build forbids contraction into
// fused multiply-add and fast-math for every file that includes this one;
// nothing here may be reordered or fused by hand either.
#pragma once

// Before any arithmetic below; the build's -ffp-contract=off says the same.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

#include <bit>
#include <cstdint>

#include "PavikII.h"

#if !defined(__GNUC__) && !defined(__clang__)
#include <cmath>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define PAVIKII_INLINE inline __attribute__((always_inline))
#else
#define PAVIKII_INLINE __forceinline
#endif

namespace pavikii {

#if defined(__GNUC__) || defined(__clang__)
// Built with -fno-math-errno, so the square root is one instruction.
PAVIKII_INLINE double root(double v) { return __builtin_sqrt(v); }
#else
PAVIKII_INLINE double root(double v) { return std::sqrt(v); }
#endif

// Coefficients that depend on the period and the deviations alone.
struct Coefficients {
  double a;  // quadratic coefficient
  double h;  // b = h * S
  double l;  // c = (l * S) * S + m * Q
  double m;
  double a2;  // a + a, the divisor of the roots
};

PAVIKII_INLINE Coefficients coefficients(int32_t n, float deviations) {
  const double k = deviations;
  // (N - 1)^2, rounded once to double: N - 1 is exact in double and so is
  // the product's single rounding of the exact square (exact itself for N up
  // to 46341, where it equals (N - 2) * N + 1 in 32-bit arithmetic). No 64-bit
  // integer conversion, which 32-bit x86 would do on the x87 unit.
  const double n1 = static_cast<double>(n) - 1.0;
  const double p = n1 * n1;
  const double one_minus_n = 1.0 - static_cast<double>(n);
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
// Branch-free, so that a loop over positions vectorizes: the root and the
// division are computed for every position (of 0.0 where D is negative or
// NaN) and the marker is selected afterwards. Where D >= 0.0 this is the
// same arithmetic on the same values as testing D first.
template <int M>
PAVIKII_INLINE float evaluate(const Coefficients& k, double s, double q,
                              double x) {
  if constexpr (M == 10) {
    return static_cast<float>(s);
  } else if constexpr (M == 11) {
    return static_cast<float>(q);
  } else if constexpr (M == 7) {
    return static_cast<float>(k.a);
  } else {
    const double b = k.h * s;
    if constexpr (M == 8) return static_cast<float>(b);
    const double c = (k.l * s) * s + k.m * q;
    if constexpr (M == 9) return static_cast<float>(c);
    const double d = b * b - (c * k.a) * 4.0;
    if constexpr (M == 6) return static_cast<float>(d);
    const bool solvable = d >= 0.0;
    if constexpr (M == 5) return solvable ? 1.0f : 0.0f;
    // Selections by bit masks, which vectorize without branches.
    const uint64_t keep = uint64_t{0} - static_cast<uint64_t>(solvable);
    const double sq =
        root(std::bit_cast<double>(std::bit_cast<uint64_t>(d) & keep));
    double r;
    if constexpr (M == 1 || M == 3) {
      r = (sq - b) / k.a2;
    } else {
      r = (-b - sq) / k.a2;
    }
    if constexpr (M == 3 || M == 4) r = ((r / x) - 1.0) * 100.0;
    const uint32_t rf = std::bit_cast<uint32_t>(static_cast<float>(r));
    const auto keep32 = static_cast<uint32_t>(keep);
    return std::bit_cast<float>((rf & keep32) |
                                (PAVIKII_NO_VALUE_BITS & ~keep32));
  }
}

struct Sums {
  double s;
  double q;
};

// The known window ending at `last`, summed afresh, oldest first, as the
// warm-up does. Returned by value, so that the running sums of the hot loop
// stay in registers.
PAVIKII_INLINE Sums resum(const float* series, int32_t first, int32_t last) {
  Sums r{0.0, 0.0};
  for (int32_t j = first; j <= last; ++j) {
    const double e = series[j];
    r.s = r.s + e;
    r.q = r.q + e * e;
  }
  return r;
}

// Running sums of the known window. After each slide a non-finite or
// outsized entry that has just left would leave a residue in them for good;
// then the window is summed afresh.
struct Window {
  const float* series;
  int32_t n;
  double s;
  double q;

  // Adds entry i; returns it as a double.
  PAVIKII_INLINE double add(int32_t i) {
    const double x = series[i];
    s = s + x;
    q = x * x + q;
    return x;
  }

  // Removes the oldest entry of the window that ends at i.
  PAVIKII_INLINE void slide(int32_t i) {
    const double y = series[i - n + 2];
    const double yy = y * y;
    s = s - y;
    q = q - yy;
    // y * y is finite exactly when y is; NaN - NaN and inf - inf are NaN.
    if (yy - yy != 0.0 || yy > 67108864.0 * q) {
      const Sums r = resum(series, i - n + 3, i);
      s = r.s;
      q = r.q;
    }
  }
};

// The warm-up: markers in out[0] .. out[N - 3] (as far as count reaches)
// while summing those entries.
PAVIKII_INLINE Window warm_up(const float* series, int32_t n, int32_t count,
                              float* out) {
  Window w{series, n, 0.0, 0.0};
  for (int32_t j = 0; j <= n - 3 && j < count; ++j) {
    out[j] = NO_VALUE;
    const double e = series[j];
    w.s = w.s + e;
    w.q = w.q + e * e;
  }
  return w;
}

// Positions N - 2 .. count - 1 in mode M, one at a time: the plain form,
// which the tests use as the reference for the blocked one.
template <int M>
PAVIKII_INLINE void run_plain(Window w, const Coefficients& k, int32_t count,
                              float* out) {
  for (int32_t i = w.n - 2; i < count; ++i) {
    const double x = w.add(i);
    out[i] = evaluate<M>(k, w.s, w.q, x);
    w.slide(i);
  }
}

// The same in blocks. The serial chain of running sums stores S and Q of a
// block of positions, and the outputs of the whole block are then computed in
// a loop without dependencies between positions, which vectorizes. The chain
// runs first without the outlier test; a cheaper test for the whole block
// follows, and only a block where it fires is run again, position by
// position, with the exact test: the results are those of the plain form
// either way.
constexpr int32_t kBlock = 64;  // 1 KiB of stack for both arrays

// Whether the outlier test of slide() may fire anywhere in a block: when an
// entry leaving the window is not finite, or the largest square leaving it
// exceeds 2^26 times a lower bound of every Q after a slide. This bound is
// (least Q before a slide) - (largest square), and rounding is monotonic, so
// the test fires wherever slide()'s would (and sometimes where it would not:
// such a block only costs a second, exact pass). Integer maxima and minima
// of the bit patterns, which order like the values for non-negative doubles,
// vectorize; a negative Q makes the test fire.
PAVIKII_INLINE bool block_may_have_outlier(const float* leaving,
                                           const double* qb, int32_t len) {
  int64_t largest_square = 0;
  int64_t least_q = INT64_MAX;
  int32_t non_finite = 0;
  for (int32_t j = 0; j < len; ++j) {
    const uint32_t b = std::bit_cast<uint32_t>(leaving[j]);
    non_finite += (b & 0x7F800000u) == 0x7F800000u;
    const double y = leaving[j];
    const int64_t yy = std::bit_cast<int64_t>(y * y);
    const int64_t q = std::bit_cast<int64_t>(qb[j]);
    largest_square = largest_square > yy ? largest_square : yy;
    least_q = least_q < q ? least_q : q;
  }
  const double big = std::bit_cast<double>(largest_square);
  return non_finite != 0 || least_q < 0 ||
         big > 67108864.0 * (std::bit_cast<double>(least_q) - big);
}

template <int M>
PAVIKII_INLINE void run_blocked(Window w, const Coefficients& k, int32_t count,
                                float* out) {
  if constexpr (M == 7) {
    const float a = static_cast<float>(k.a);
    for (int32_t i = w.n - 2; i < count; ++i) out[i] = a;
    return;
  }
  double sb[kBlock];
  double qb[kBlock];
  for (int32_t base = w.n - 2; base < count; base += kBlock) {
    const int32_t len = count - base < kBlock ? count - base : kBlock;
    const float* x = w.series + base;
    const float* leaving = x - w.n + 2;
    double s = w.s;
    double q = w.q;
    for (int32_t j = 0; j < len; ++j) {
      const double e = x[j];
      s = s + e;
      q = e * e + q;
      sb[j] = s;
      qb[j] = q;
      const double y = leaving[j];
      s = s - y;
      q = q - y * y;
    }
    if (block_may_have_outlier(leaving, qb, len)) {
      for (int32_t j = 0; j < len; ++j) {
        w.add(base + j);
        sb[j] = w.s;
        qb[j] = w.q;
        w.slide(base + j);
      }
    } else {
      w.s = s;
      w.q = q;
    }
    float* o = out + base;
    for (int32_t j = 0; j < len; ++j) o[j] = evaluate<M>(k, sb[j], qb[j], x[j]);
  }
}

template <bool Blocked, int M>
PAVIKII_INLINE void run(Window w, const Coefficients& k, int32_t count,
                        float* out) {
  if constexpr (Blocked) {
    run_blocked<M>(w, k, count, out);
  } else {
    run_plain<M>(w, k, count, out);
  }
}

// Every position of a call in `mode`, plain or blocked.
template <bool Blocked>
PAVIKII_INLINE void run_mode(Window w, const Coefficients& k, int32_t mode,
                             int32_t count, float* out) {
  switch (mode) {
    case 1: return run<Blocked, 1>(w, k, count, out);
    case 3: return run<Blocked, 3>(w, k, count, out);
    case 4: return run<Blocked, 4>(w, k, count, out);
    case 5: return run<Blocked, 5>(w, k, count, out);
    case 6: return run<Blocked, 6>(w, k, count, out);
    case 7: return run<Blocked, 7>(w, k, count, out);
    case 8: return run<Blocked, 8>(w, k, count, out);
    case 9: return run<Blocked, 9>(w, k, count, out);
    case 10: return run<Blocked, 10>(w, k, count, out);
    case 11: return run<Blocked, 11>(w, k, count, out);
    default:
      // 2 and every mode of 0 or less; 12 and up write nothing.
      if (mode <= 2) run<Blocked, 2>(w, k, count, out);
  }
}

}  // namespace pavikii
