// The blocked form of the band-touch computation: the running sums' serial
// chain for a block of positions, then the block's outputs in a loop without
// dependencies between positions, which vectorizes. The same bits as the
// plain form of band_touch.h. Internal: not installed.
//
// Wherever it computes something the plain form does not, it feeds operands
// that raise nothing, so that a host running with exceptions unmasked meets
// no trap the plain form would not.
#pragma once

#include <cstdint>
#include <limits>

#include "PavikII.h"
#include "band_fp.h"
#include "band_touch.h"
#include "band_window.h"

namespace pavikii {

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

// The entry, widened, where the mask is all ones, else 1.0. The entry is
// chosen before it is widened: a signaling NaN there would raise invalid
// operation on conversion.
PAVIKII_INLINE double entry_or_one(uint64_t mask, float x) {
  const auto keep32 = static_cast<uint32_t>(mask);
  const uint32_t one = std::bit_cast<uint32_t>(1.0f);
  const uint32_t xb = std::bit_cast<uint32_t>(x);
  return std::bit_cast<float>(one ^ ((xb ^ one) & keep32));
}

// evaluate<M> without branches, for a loop over positions that vectorizes.
// Where D >= 0.0 it is the same arithmetic on the same values. Elsewhere the
// marker is selected before the conversion, and the arithmetic in between
// gets operands that raise nothing: the root of 0, and 0 over 1.
template <Mode M, LaneTest T>
PAVIKII_INLINE float evaluate_lane(const Coefficients& k, double s, double q,
                                   float x) {
  if constexpr (!is_root(M) && M != Mode::solvable) {
    // These modes never read the entry; it is not widened (see
    // widen_finite).
    (void)x;
    return evaluate<M>(k, s, q, 0.0);
  } else {
    const double b = k.h * s;
    const double c = (k.l * s) * s + k.m * q;
    const double d = b * b - (c * k.a) * 4.0;
    const uint64_t keep = solvable_mask<T>(d);
    if constexpr (M == Mode::solvable)
      return static_cast<float>(keep_or_zero(keep, 1.0));
    const double sq = root(keep_or_zero(keep, d));
    const double bs = keep_or_zero(keep, b);
    const double a2 = select(keep, k.a2, 1.0);
    double r;
    if constexpr (is_upper(M)) {
      r = (sq - bs) / a2;
    } else {
      r = (-bs - sq) / a2;
    }
    if constexpr (is_percent(M))
      r = ((r / entry_or_one(keep, x)) - 1.0) * 100.0;
    // The marker, a float, converts exactly and raises nothing.
    constexpr double marker = PAVIKII_NO_VALUE;
    return static_cast<float>(select(keep, r, marker));
  }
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
// It keeps Window's peak of Q as the plain form does, and the least Q after
// a slide: when the peak at the block's end exceeds 2^20 times that least
// Q, the window may have been due for a fresh sum (a test that fires
// wherever Window::remove's would, since the peak at any slide is at most
// the one at the end, and rarely elsewhere), and the block is run again one
// position at a time. The results are those of the plain form either way.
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
  double peak;  // Window::peak, kept alike
  double least_q = std::numeric_limits<double>::infinity();

  // Entry x joins, S and Q are stored, y leaves. All finite: min and max
  // see no NaN, so they raise nothing.
  PAVIKII_INLINE void step(float xf, float yf, double* sb, double* qb) {
    const double x = xf;
    s = s + x;
    q = x * x + q;
    *sb = s;
    *qb = q;
    peak = q > peak ? q : peak;
    const double y = yf;
    s = s - y;
    q = q - y * y;
    least_q = least_q < q ? least_q : q;
  }

  PAVIKII_INLINE bool may_need_fresh_sums() const {
    return peak > kPeakOverQ * least_q;
  }
};

// S and Q of two blocks: the one whose outputs are being computed and the
// next, whose chain runs meanwhile. One per call, whatever the mode (a
// 32-bit Windows frame beyond 4 KiB would need stack probes, which are
// calls).
struct Scratch {
  double sb[2][kBlock];
  double qb[2][kBlock];
  // The window where a chain started, for Blocks::settle: read back only
  // where the block runs again. Held in a register across the vector step
  // instead, it made g++ keep Q in memory for the whole call, the loops
  // that sum afresh included (a third slower on inputs that re-sum often).
  Window start;
};

// What one mode stores, for Blocks: positions at .. at + len - 1 from their
// sums s[0 .. len - 1].
template <Mode M, LaneTest T>
struct ModeOutputs {
  const float* series;
  const Coefficients& k;
  float* out;

  PAVIKII_INLINE void operator()(int32_t at, int32_t len, const double* s,
                                 const double* q) const {
    const float* x = series + at;
    float* o = out + at;
    // Kept a loop, for the loop vectorizer: unrolled first, it was left
    // scalar in some modes.
#pragma GCC unroll 1
    for (int32_t j = 0; j < len; ++j)
      o[j] = evaluate_lane<M, T>(k, s[j], q[j], x[j]);
  }

  // The outputs written from position at on.
  PAVIKII_INLINE float* written(int32_t at) const { return out + at; }
};

// The blocked form's state and steps, for one call; Outputs stores what the
// positions' sums give (ModeOutputs, or several modes at once).
template <typename Outputs>
struct Blocks {
  const float* series;
  int32_t n;
  int32_t count;
  const Outputs& outputs_of;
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
      __builtin_prefetch(outputs_of.written(at + kAhead + j), 1);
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
    outputs_of(at, len, sb[slot], qb[slot]);
  }

  // After the chain of the full block at `at` ran into `slot` from the state
  // saved in scratch.start: w moves on, or the block runs again exactly from
  // that state.
  PAVIKII_INLINE void settle(int32_t at, int slot, const Chain& c) {
    if (c.may_need_fresh_sums()) {
      w = scratch.start;
      exact(at, kBlock, slot);
    } else {
      w.s = c.s;
      w.q = c.q;
      w.peak = c.peak;
    }
  }

  // The chain of the full block at `at` alone, where it may run.
  PAVIKII_INLINE void first_chain(int32_t at, int slot) {
    if (!w.all_finite() || !block_finite(series + at)) {
      exact(at, kBlock, slot);
      return;
    }
    scratch.start = w;
    Chain c{w.s, w.q, w.peak};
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
    scratch.start = w;
    Chain c{w.s, w.q, w.peak};
    const float* xn = series + next;
    const float* yn = xn - n + 2;
    const double* sc = sb[slot];
    const double* qc = qb[slot];
    double* sn = sb[other];
    double* qn = qb[other];
    for (int32_t g = 0; g < kBlock; g += kChunk) {
      for (int32_t j = g; j < g + kChunk; ++j)
        c.step(xn[j], yn[j], &sn[j], &qn[j]);
      outputs_of(at + g, kChunk, sc + g, qc + g);
    }
    settle(next, other, c);
  }
};

// Positions N - 2 .. count - 1 from the window after the warm-up, w.
template <typename Outputs>
PAVIKII_INLINE void run_blocks(const float* series, int32_t n, Window w,
                               int32_t count, const Outputs& outputs,
                               Scratch& scratch) {
  Blocks<Outputs> b{series, n, count, outputs, w, scratch};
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

template <Mode M, LaneTest T>
PAVIKII_INLINE void run_blocked(const float* series, int32_t n, Window w,
                                const Coefficients& k, int32_t count,
                                float* out, Scratch& scratch) {
  if constexpr (M == Mode::quadratic) {
    const float a = static_cast<float>(k.a);
    for (int32_t i = n - 2; i < count; ++i) out[i] = a;
  } else {
    const ModeOutputs<M, T> outputs{series, k, out};
    run_blocks(series, n, w, count, outputs, scratch);
  }
}

// Every position of a call in `mode`, plain or blocked.
template <bool Blocked, LaneTest T = LaneTest::bits>
PAVIKII_INLINE void run_mode(const float* series, int32_t n, Window w,
                             const Coefficients& k, int32_t mode, int32_t count,
                             float* out) {
  Scratch scratch;
  with_mode(mode, [&]<Mode M>() PAVIKII_LAMBDA_INLINE {
    if constexpr (Blocked) {
      run_blocked<M, T>(series, n, w, k, count, out, scratch);
    } else {
      run_plain<M>(series, n, w, k, count, out);
    }
  });
}

}  // namespace pavikii
