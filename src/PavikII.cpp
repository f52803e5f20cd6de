// The band-touch indicator: one pass over the series with running window
// sums, the band-touch quadratic solved at every position.
//
// Every intermediate value is an IEEE double, each operation rounded on its
// own and performed in the order written. The build forbids contraction into
// fused multiply-add and fast-math for this file; nothing here may be
// reordered or fused by hand either.

#define PAVIKII_BUILDING 1
#include "PavikII.h"

#include <cstdint>
#if !defined(__GNUC__) && !defined(__clang__)
#include <cmath>
#endif

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace {

#if defined(__GNUC__) || defined(__clang__)
#define PAVIKII_INLINE inline __attribute__((always_inline))
// Built so that the square root is one instruction (no errno path).
PAVIKII_INLINE double root(double v) { return __builtin_sqrt(v); }
PAVIKII_INLINE bool finite(double v) { return __builtin_isfinite(v); }
#else
#define PAVIKII_INLINE __forceinline
PAVIKII_INLINE double root(double v) { return std::sqrt(v); }
PAVIKII_INLINE bool finite(double v) { return std::isfinite(v); }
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

// The value mode M stores at a position with sums s and q and entry x, or
// nothing (returns false) for modes that leave out[i] alone.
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
    if (!solvable) return NO_VALUE;
    double r;
    if constexpr (M == 1 || M == 3) {
      r = (root(d) - b) / k.a2;
    } else {
      r = (-b - root(d)) / k.a2;
    }
    if constexpr (M == 3 || M == 4) {
      r = ((r / x) - 1.0) * 100.0;
    }
    return static_cast<float>(r);
  }
}

// Positions first .. count - 1, with s and q the sums of the N - 2 entries
// before first.
template <int M>
PAVIKII_INLINE void run(const float* series, int32_t n, int32_t count,
                        const Coefficients& k, double s, double q, float* out) {
  for (int32_t i = n - 2; i < count; ++i) {
    const double x = series[i];
    s = s + x;
    q = x * x + q;
    out[i] = evaluate<M>(k, s, q, x);
    const double y = series[i - n + 2];
    s = s - y;
    q = q - y * y;
    // A non-finite or outsized entry leaves a residue in the running sums
    // that would outlive it: once it has left the window, sum the window
    // afresh, oldest first, as the warm-up does.
    if (!finite(y) || y * y > 67108864.0 * q) {
      s = 0.0;
      q = 0.0;
      for (int32_t j = i - n + 3; j <= i; ++j) {
        const double e = series[j];
        s = s + e;
        q = q + e * e;
      }
    }
  }
}

}  // namespace

extern "C" PAVIKII_API int32_t PAVIKII_CALL PavikII(const float* series,
                                                    int32_t period,
                                                    float deviations,
                                                    int32_t mode, int32_t count,
                                                    float* out) {
  if (series == nullptr || out == nullptr) return count;
  if (period < 2) {
    for (int32_t j = 0; j < count; ++j) out[j] = NO_VALUE;
    return count;
  }

  double s = 0.0;
  double q = 0.0;
  for (int32_t j = 0; j <= period - 3 && j < count; ++j) {
    out[j] = NO_VALUE;
    const double e = series[j];
    s = s + e;
    q = q + e * e;
  }

  const Coefficients k = coefficients(period, deviations);
  if (period - 2 >= count) return count;

  switch (mode) {
    case 1:
      run<1>(series, period, count, k, s, q, out);
      break;
    case 3:
      run<3>(series, period, count, k, s, q, out);
      break;
    case 4:
      run<4>(series, period, count, k, s, q, out);
      break;
    case 5:
      run<5>(series, period, count, k, s, q, out);
      break;
    case 6:
      run<6>(series, period, count, k, s, q, out);
      break;
    case 7:
      run<7>(series, period, count, k, s, q, out);
      break;
    case 8:
      run<8>(series, period, count, k, s, q, out);
      break;
    case 9:
      run<9>(series, period, count, k, s, q, out);
      break;
    case 10:
      run<10>(series, period, count, k, s, q, out);
      break;
    case 11:
      run<11>(series, period, count, k, s, q, out);
      break;
    default:
      // 2 and every mode of 0 or less; 12 and up write nothing.
      if (mode <= 2) run<2>(series, period, count, k, s, q, out);
      break;
  }
  return 0;
}
