// The band-touch computation, shared by the exported function, the streaming
// engine and the tests that compare the variants bit for bit. Internal: not
// installed.
//
// Every intermediate value is an IEEE double, each operation rounded on its
// own and performed in the order written. The build forbids contraction into
// fused multiply-add and fast-math for every file that includes this one;
// nothing here may be reordered or fused by hand either.
//
// Two forms compute the same bits. The one-position form (evaluate, Window,
// run_plain) follows the written algorithm position by position: it divides
// and takes the square root only where a touch value exists, so it raises a
// floating-point exception only where that arithmetic does. The blocked form
// (run_blocked) vectorizes; wherever it computes something the one-position
// form does not, it feeds operands that raise nothing, so that a host running
// with exceptions unmasked meets no trap the one-position form would not.
#pragma once

// Before any arithmetic below; the build's -ffp-contract=off says the same.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

#include <bit>
#include <cstdint>
#include <limits>

#include "PavikII.h"

#if !defined(__GNUC__) && !defined(__clang__)
#include <cmath>
#endif

// Everything here is inlined into the function that runs it: in the Windows
// DLLs the exported function itself, which calls nothing (the 32-bit DLL's
// disassembly test holds it to that).
#if defined(__GNUC__) || defined(__clang__)
#define PAVIKII_INLINE inline __attribute__((always_inline))
#define PAVIKII_LAMBDA_INLINE __attribute__((always_inline))
#else
#define PAVIKII_INLINE __forceinline
#define PAVIKII_LAMBDA_INLINE
#endif

namespace pavikii {

#if defined(__GNUC__) || defined(__clang__)
// Built with -fno-math-errno, so the square root is one instruction.
PAVIKII_INLINE double root(double v) { return __builtin_sqrt(v); }
// Quiet comparisons: false for a NaN without raising invalid operation, which
// the ordered comparison operators may raise.
PAVIKII_INLINE bool at_least(double a, double b) {
  return __builtin_isgreaterequal(a, b);
}
PAVIKII_INLINE bool above(double a, double b) {
  return __builtin_isgreater(a, b);
}
#else
PAVIKII_INLINE double root(double v) { return std::sqrt(v); }
PAVIKII_INLINE bool at_least(double a, double b) {
  return std::isgreaterequal(a, b);
}
PAVIKII_INLINE bool above(double a, double b) { return std::isgreater(a, b); }
#endif

// Whether an entry is finite, from its bits: no floating-point operation, so
// no exception flag either.
PAVIKII_INLINE bool is_finite(float v) {
  return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0x7F800000u;
}

// The entry widened to double where it is finite, else 0.0. Widening a
// signaling NaN raises invalid operation, and a compiler may widen an entry
// before the branch that tests it (clang does, unless told to keep
// exceptions strict): the entry is chosen on its bits first, so that what is
// widened is always finite.
PAVIKII_INLINE double widen_finite(float v) {
  const uint32_t b = std::bit_cast<uint32_t>(v);
  const uint32_t keep = uint32_t{0} - static_cast<uint32_t>(is_finite(v));
  return static_cast<double>(std::bit_cast<float>(b & keep));
}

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
  // (N - 1)^2 as a double product: N - 1 is exact in double, and its square
  // is exact up to N = 94906266 (below 2^53), rounded once above. Up to
  // N = 46341 it equals (N - 2) * N + 1 in 32-bit arithmetic. No 64-bit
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

// The value mode M stores at a position with sums s and q and entry x, one
// position at a time: the root and the division only where D >= 0.0.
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
    const bool solvable = at_least(d, 0.0);
    if constexpr (M == 5) return solvable ? 1.0f : 0.0f;
    if (!solvable) return PAVIKII_NO_VALUE;
    const double sq = root(d);
    double r;
    if constexpr (M == 1 || M == 3) {
      r = (sq - b) / k.a2;
    } else {
      r = (-b - sq) / k.a2;
    }
    if constexpr (M == 3 || M == 4) r = ((r / x) - 1.0) * 100.0;
    return static_cast<float>(r);
  }
}

// The same value by mode number: 0 or less as 2. Modes of 12 or more store
// nothing; `keep` is returned for them.
PAVIKII_INLINE float evaluate(int32_t mode, const Coefficients& k, double s,
                              double q, double x, float keep) {
  switch (mode) {
    case 1: return evaluate<1>(k, s, q, x);
    case 3: return evaluate<3>(k, s, q, x);
    case 4: return evaluate<4>(k, s, q, x);
    case 5: return evaluate<5>(k, s, q, x);
    case 6: return evaluate<6>(k, s, q, x);
    case 7: return evaluate<7>(k, s, q, x);
    case 8: return evaluate<8>(k, s, q, x);
    case 9: return evaluate<9>(k, s, q, x);
    case 10: return evaluate<10>(k, s, q, x);
    case 11: return evaluate<11>(k, s, q, x);
    default: return mode <= 2 ? evaluate<2>(k, s, q, x) : keep;
  }
}

// How the vector lanes decide D >= 0.0 without raising anything on a NaN.
// An ordered comparison would raise invalid operation on a NaN (and
// compilers vectorize even a quiet >= into one that does), so the lanes ask
// whether D == |D| instead: a comparison for equality is quiet, and it holds
// exactly where D >= 0.0 (-0.0 == 0.0 too). SSE2 cannot turn that into a
// mask of integers in a vector, so there the same test is done on D's bits
// with integer operations, which raise nothing either.
enum class LaneTest { equal, bits };

// All ones where D >= 0.0 (a NaN is not), else 0. By bits: with m = D's bits
// without the sign, D is NaN when m > 0x7FF0000000000000 (bit 63 of
// m + 0x000FFFFFFFFFFFFF) and a zero when m == 0 (bit 63 of m - 1); and
// -0.0 >= 0.0.
template <LaneTest T>
PAVIKII_INLINE uint64_t solvable_mask(double d) {
  const uint64_t u = std::bit_cast<uint64_t>(d);
  const uint64_t m = u & 0x7FFFFFFFFFFFFFFFull;
  if constexpr (T == LaneTest::equal) {
    return uint64_t{0} - static_cast<uint64_t>(d == std::bit_cast<double>(m));
  } else {
    const uint64_t nan = (m + 0x000FFFFFFFFFFFFFull) >> 63;
    const uint64_t zero = (m - 1) >> 63;
    const uint64_t negative = u >> 63;
    return uint64_t{0} - ((nan ^ 1) & ((negative ^ 1) | zero));
  }
}

// yes where the mask is all ones, no where it is 0: no ^ ((yes ^ no) & mask),
// two operations when yes and no are fixed for the call.
PAVIKII_INLINE double select(uint64_t mask, double yes, double no) {
  const uint64_t n = std::bit_cast<uint64_t>(no);
  return std::bit_cast<double>(n ^ ((std::bit_cast<uint64_t>(yes) ^ n) & mask));
}

PAVIKII_INLINE double keep_or_zero(uint64_t mask, double v) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(v) & mask);
}

// evaluate<M> without branches, for a loop over positions that vectorizes.
// Where D >= 0.0 it is the same arithmetic on the same values. Elsewhere the
// marker is selected before the conversion, and the arithmetic in between
// gets operands that raise nothing: the root of 0, and 0 over 1.
template <int M, LaneTest T>
PAVIKII_INLINE float evaluate_lane(const Coefficients& k, double s, double q,
                                   float x) {
  if constexpr (M < 1 || M > 5) {
    // These modes never read the entry; it is not widened (see
    // widen_finite).
    (void)x;
    return evaluate<M>(k, s, q, 0.0);
  } else {
    const double b = k.h * s;
    const double c = (k.l * s) * s + k.m * q;
    const double d = b * b - (c * k.a) * 4.0;
    const uint64_t keep = solvable_mask<T>(d);
    if constexpr (M == 5) return static_cast<float>(keep_or_zero(keep, 1.0));
    const double sq = root(keep_or_zero(keep, d));
    const double bs = keep_or_zero(keep, b);
    const double a2 = select(keep, k.a2, 1.0);
    double r;
    if constexpr (M == 1 || M == 3) {
      r = (sq - bs) / a2;
    } else {
      r = (-bs - sq) / a2;
    }
    if constexpr (M == 3 || M == 4) {
      // The entry is chosen before it is widened: a signaling NaN there
      // would raise invalid operation on conversion.
      const auto keep32 = static_cast<uint32_t>(keep);
      const uint32_t one = std::bit_cast<uint32_t>(1.0f);
      const uint32_t xb = std::bit_cast<uint32_t>(x);
      const double xs = std::bit_cast<float>(one ^ ((xb ^ one) & keep32));
      r = ((r / xs) - 1.0) * 100.0;
    }
    // The marker, a float, converts exactly and raises nothing.
    constexpr double marker = PAVIKII_NO_VALUE;
    return static_cast<float>(select(keep, r, marker));
  }
}

struct Sums {
  double s;
  double q;
};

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

// Running sums of the known window, and how many of its entries are NaN,
// +infinity and -infinity.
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
struct Window {
  double s = 0.0;  // the running sums, while the window is all finite
  double q = 0.0;
  int32_t nans = 0;
  int32_t up = 0;    // +infinity
  int32_t down = 0;  // -infinity

  PAVIKII_INLINE bool all_finite() const { return (nans | up | down) == 0; }

  // S and Q of the window as it is.
  PAVIKII_INLINE Sums sums() const {
    if (all_finite()) return {s, q};
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const bool s_nan = (nans != 0) | ((up != 0) & (down != 0));
    return {s_nan ? nan : up != 0 ? inf : -inf, nans != 0 ? nan : inf};
  }

  // Counts a non-finite entry in or out (step 1 or -1), without branches:
  // a run of non-finite entries takes this path at every position.
  PAVIKII_INLINE void count(float v, int32_t step) {
    const uint32_t b = std::bit_cast<uint32_t>(v);
    const int32_t nan = (b & 0x007FFFFFu) != 0;
    const int32_t negative = static_cast<int32_t>(b >> 31);
    nans += step & -nan;
    up += step & -((nan | negative) ^ 1);
    down += step & -(negative & (nan ^ 1));
  }

  // An entry of the warm-up, summed as the warm-up does (Q + e * e).
  PAVIKII_INLINE void warm(float v) {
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
  PAVIKII_INLINE double add(float v) {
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
  PAVIKII_INLINE void remove(float v, Rest&& rest) {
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
};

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

// One position of a series held in an array: entry i joins, out[i] is
// stored, and the oldest entry leaves.
template <int M>
PAVIKII_INLINE void step(const float* series, int32_t n, Window& w,
                         const Coefficients& k, int32_t i, float* out) {
  const double x = w.add(series[i]);
  const Sums at = w.sums();
  out[i] = evaluate<M>(k, at.s, at.q, x);
  remove_oldest(series, n, w, i);
}

// Positions N - 2 .. count - 1 in mode M, one at a time: the plain form,
// which the tests use as the reference for the blocked one.
template <int M>
PAVIKII_INLINE void run_plain(const float* series, int32_t n, Window w,
                              const Coefficients& k, int32_t count,
                              float* out) {
  for (int32_t i = n - 2; i < count; ++i) step<M>(series, n, w, k, i, out);
}

// The blocked form. The running sums are a serial chain (each addition
// waits for the one before); everything else at a position depends only on
// that position's sums. So the chain stores S and Q for a block of
// positions, and the outputs of the block are computed in a loop without
// dependencies between positions, which vectorizes. The chain of block
// b + 1 runs in the same loop as the outputs of block b, a few steps of one
// between vector steps of the other, so that the chain's waiting overlaps
// the vector work.
//
// The chain runs without the outlier rules, only where they cannot apply:
// every entry that joins the block's windows is finite (checked before the
// chain starts) and so is every entry that leaves (the window held none at the
// block's start, or they joined in the block), so the chain raises nothing.
// It keeps the largest square that left and the least Q after a slide: when
// the one exceeds 2^26 times the other, an outsized entry may have left (a
// test that fires wherever Window::remove's would, and rarely elsewhere),
// and the block is run again one position at a time. The results are those
// of the plain form either way.
#if defined(__i386__) || defined(_M_IX86)
// 32-bit x86 has 8 vector registers and spills the more: shorter blocks
// keep the frame under 4 KiB (see Scratch).
constexpr int32_t kBlock = 32;
#else
constexpr int32_t kBlock = 64;
#endif
constexpr int32_t kChunk = 8;  // positions of a vector step, and chain steps
                               // between two of them

// Whether every entry of a block is finite: bits, no floating point.
PAVIKII_INLINE bool block_finite(const float* x) {
  uint32_t any = 0;
  for (int32_t j = 0; j < kBlock; ++j)
    any |= (std::bit_cast<uint32_t>(x[j]) & 0x7F800000u) == 0x7F800000u;
  return any == 0;
}

// The chain over finite entries: S and Q of each position stored, and the
// extremes of the outlier test kept.
struct Chain {
  double s;
  double q;
  double largest_square = 0.0;
  double least_q = std::numeric_limits<double>::infinity();

  // Entry x joins, S and Q are stored, y leaves. All finite: min and max
  // see no NaN, so they raise nothing.
  PAVIKII_INLINE void step(float xf, float yf, double* sb, double* qb) {
    const double x = xf;
    s = s + x;
    q = x * x + q;
    *sb = s;
    *qb = q;
    const double y = yf;
    const double yy = y * y;
    s = s - y;
    q = q - yy;
    largest_square = largest_square > yy ? largest_square : yy;
    least_q = least_q < q ? least_q : q;
  }

  PAVIKII_INLINE bool may_have_outsized() const {
    return largest_square > kOutsized * least_q;
  }
};

// S and Q of two blocks: the one whose outputs are being computed and the
// next, whose chain runs meanwhile. One per call, whatever the mode (a
// 32-bit Windows frame beyond 4 KiB would need stack probes, which are
// calls).
struct Scratch {
  double sb[2][kBlock];
  double qb[2][kBlock];
};

// The blocked form's state and steps, for one call.
template <int M, LaneTest T>
struct Blocks {
  const float* series;
  int32_t n;
  const Coefficients& k;
  float* out;
  int32_t count;
  Window w;
  Scratch& scratch;
  double (&sb)[2][kBlock] = scratch.sb;
  double (&qb)[2][kBlock] = scratch.qb;

  // Asks for the entries and outputs kAhead positions on while they are
  // still far: the chain waits for every entry it adds, and the processor's
  // own prefetching did not keep up with arrays larger than its caches. A
  // hint only, and only inside the arrays.
  static constexpr int32_t kAhead = 16 * kBlock;
  PAVIKII_INLINE void prefetch_ahead(int32_t at) const {
#if defined(__GNUC__) || defined(__clang__)
    if (count - at <= kAhead + kBlock) return;
    for (int32_t j = 0; j < kBlock; j += 16) {
      __builtin_prefetch(series + at + kAhead + j);
      __builtin_prefetch(out + at + kAhead + j, 1);
    }
#else
    (void)at;
#endif
  }

  // The block at `at` one position at a time into slot; the state moves on.
  PAVIKII_INLINE void exact(int32_t at, int32_t len, int slot) {
    for (int32_t j = 0; j < len; ++j) {
      const int32_t i = at + j;
      w.add(series[i]);
      const Sums at = w.sums();
      sb[slot][j] = at.s;
      qb[slot][j] = at.q;
      remove_oldest(series, n, w, i);
    }
  }

  PAVIKII_INLINE void outputs(int32_t at, int32_t len, int slot) {
    const float* x = series + at;
    float* o = out + at;
    const double* s = sb[slot];
    const double* q = qb[slot];
    for (int32_t j = 0; j < len; ++j)
      o[j] = evaluate_lane<M, T>(k, s[j], q[j], x[j]);
  }

  // After the chain of the full block at `at` ran into `slot` from the state
  // w (the chain leaves w alone): w moves on, or the block runs again
  // exactly.
  PAVIKII_INLINE void settle(int32_t at, int slot, const Chain& c) {
    if (c.may_have_outsized()) {
      exact(at, kBlock, slot);
    } else {
      w.s = c.s;
      w.q = c.q;
    }
  }

  // The chain of the full block at `at` alone, where it may run.
  PAVIKII_INLINE void first_chain(int32_t at, int slot) {
    if (!w.all_finite() || !block_finite(series + at)) {
      exact(at, kBlock, slot);
      return;
    }
    Chain c{w.s, w.q};
    const float* x = series + at;
    const float* y = x - n + 2;
    for (int32_t j = 0; j < kBlock; ++j)
      c.step(x[j], y[j], &sb[slot][j], &qb[slot][j]);
    settle(at, slot, c);
  }

  // The outputs of the full block at `at` (sums in `slot`) with the chain of
  // the next one, into the other slot.
  PAVIKII_INLINE void overlapped(int32_t at, int slot, bool next_finite) {
    const int32_t next = at + kBlock;
    const int other = slot ^ 1;
    prefetch_ahead(at);
    if (!next_finite || !w.all_finite()) {
      outputs(at, kBlock, slot);
      exact(next, kBlock, other);
      return;
    }
    Chain c{w.s, w.q};
    const float* xn = series + next;
    const float* yn = xn - n + 2;
    const float* xc = series + at;
    float* o = out + at;
    const double* sc = sb[slot];
    const double* qc = qb[slot];
    double* sn = sb[other];
    double* qn = qb[other];
    for (int32_t g = 0; g < kBlock; g += kChunk) {
      for (int32_t j = g; j < g + kChunk; ++j)
        c.step(xn[j], yn[j], &sn[j], &qn[j]);
        // Kept a loop, for the loop vectorizer: unrolled first, it was left
        // scalar in some modes.
#pragma GCC unroll 1
      for (int32_t j = g; j < g + kChunk; ++j)
        o[j] = evaluate_lane<M, T>(k, sc[j], qc[j], xc[j]);
    }
    settle(next, other, c);
  }
};

template <int M, LaneTest T>
PAVIKII_INLINE void run_blocked(const float* series, int32_t n, Window w,
                                const Coefficients& k, int32_t count,
                                float* out, Scratch& scratch) {
  if constexpr (M == 7) {
    const float a = static_cast<float>(k.a);
    for (int32_t i = n - 2; i < count; ++i) out[i] = a;
    return;
  }
  Blocks<M, T> b{series, n, k, out, count, w, scratch};
  // Positions [pos, count) remain; pos + kBlock is formed only where it
  // does not pass count, so no index overflows near INT32_MAX.
  int32_t pos = n - 2;
  int slot = 0;
  if (count - pos < kBlock) {
    b.exact(pos, count - pos, slot);
    b.outputs(pos, count - pos, slot);
    return;
  }
  b.first_chain(pos, slot);
  // Block `pos` has its sums in `slot`; while the next block is full, its
  // chain runs with these outputs.
  bool next_finite =
      count - pos >= 2 * kBlock && block_finite(series + pos + kBlock);
  while (count - pos >= 2 * kBlock) {
    b.overlapped(pos, slot, next_finite);
    pos += kBlock;
    slot ^= 1;
    next_finite =
        count - pos >= 2 * kBlock && block_finite(series + pos + kBlock);
  }
  // The last full block's outputs, then what remains.
  b.outputs(pos, kBlock, slot);
  pos += kBlock;
  if (pos < count) {
    b.exact(pos, count - pos, slot);
    b.outputs(pos, count - pos, slot);
  }
}

template <bool Blocked, int M, LaneTest T>
PAVIKII_INLINE void run(const float* series, int32_t n, Window w,
                        const Coefficients& k, int32_t count, float* out,
                        Scratch& scratch) {
  if constexpr (Blocked) {
    run_blocked<M, T>(series, n, w, k, count, out, scratch);
  } else {
    run_plain<M>(series, n, w, k, count, out);
  }
}

// Every position of a call in `mode`, plain or blocked.
template <bool Blocked, LaneTest T = LaneTest::bits>
PAVIKII_INLINE void run_mode(const float* series, int32_t n, Window w,
                             const Coefficients& k, int32_t mode, int32_t count,
                             float* out) {
  Scratch scratch;
  switch (mode) {
    case 1: return run<Blocked, 1, T>(series, n, w, k, count, out, scratch);
    case 3: return run<Blocked, 3, T>(series, n, w, k, count, out, scratch);
    case 4: return run<Blocked, 4, T>(series, n, w, k, count, out, scratch);
    case 5: return run<Blocked, 5, T>(series, n, w, k, count, out, scratch);
    case 6: return run<Blocked, 6, T>(series, n, w, k, count, out, scratch);
    case 7: return run<Blocked, 7, T>(series, n, w, k, count, out, scratch);
    case 8: return run<Blocked, 8, T>(series, n, w, k, count, out, scratch);
    case 9: return run<Blocked, 9, T>(series, n, w, k, count, out, scratch);
    case 10: return run<Blocked, 10, T>(series, n, w, k, count, out, scratch);
    case 11: return run<Blocked, 11, T>(series, n, w, k, count, out, scratch);
    default:
      // 2 and every mode of 0 or less; 12 and up write nothing.
      if (mode <= 2) run<Blocked, 2, T>(series, n, w, k, count, out, scratch);
  }
}

}  // namespace pavikii
