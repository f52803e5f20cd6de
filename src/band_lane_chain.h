// The blocked form for several series of equal length at once: their running
// sums' chains side by side in the lanes of vectors, one series per lane,
// then each series' outputs as band_multi.h computes them. The same bits as
// each series alone. Internal: not installed.
//
// One series' chain waits for every addition; chains of different series do
// not wait for each other, so kLaneSeries of them advance in the time of
// one. Each lane does exactly the additions of Chain::step, in its order, on
// its own series' entries: a vector addition rounds each lane on its own.
//
// A lane whose block may not run in the chain (the window or the block holds
// a non-finite entry) is fed zeros there, which raise nothing, and its block
// then runs one position at a time; so does a lane whose outlier test fires.
// The other lanes keep what the chain gave them.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "band_blocked.h"
#include "band_lanes.h"
#include "band_multi.h"
#include "band_touch.h"
#include "band_window.h"

namespace pavikii {

#if defined(__GNUC__) || defined(__clang__)

// Four doubles, their 64-bit masks, and four floats, in one vector value
// each: a 256-bit vector (two 128-bit ones with SSE2). Only ever local
// variables, never arguments, so that no calling convention depends on the
// instruction set.
using Doubles4 = double __attribute__((vector_size(4 * sizeof(double))));
using Bits4 = uint64_t __attribute__((vector_size(4 * sizeof(uint64_t))));
using Floats4 = float __attribute__((vector_size(4 * sizeof(float))));
// Vectors of four across the lanes.
inline constexpr int kQuads = kLaneSeries / 4;

// Each series' running sums for one block.
struct LaneScratch {
  // Each series' sums, as the outputs read them.
  alignas(64) double sb[kLaneSeries][kBlock];
  alignas(64) double qb[kLaneSeries][kBlock];
};

// a > b ? a : b and a < b ? a : b lane by lane, as Chain's scalar ones (no
// NaN reaches them).
PAVIKII_INLINE void lane_max_min(Doubles4& largest, const Doubles4& yy,
                                 Doubles4& least, const Doubles4& q) {
  // Casts between vectors of one size keep the bits.
  const auto keep_largest = (Bits4)(largest > yy);
  const auto keep_least = (Bits4)(least < q);
  const auto l = (Bits4)largest;
  const auto y = (Bits4)yy;
  const auto m = (Bits4)least;
  const auto qq = (Bits4)q;
  largest = (Doubles4)((l & keep_largest) | (y & ~keep_largest));
  least = (Doubles4)((m & keep_least) | (qq & ~keep_least));
}

// Four vectors as the rows of a 4 x 4 matrix, transposed in place: four
// positions of four lanes become four lanes of four positions, and back.
template <typename V>
PAVIKII_INLINE void transpose4(V& r0, V& r1, V& r2, V& r3) {
  const V a = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
  const V b = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
  const V c = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
  const V d = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
  r0 = __builtin_shufflevector(a, c, 0, 1, 4, 5);
  r1 = __builtin_shufflevector(a, c, 2, 3, 6, 7);
  r2 = __builtin_shufflevector(b, d, 0, 1, 4, 5);
  r3 = __builtin_shufflevector(b, d, 2, 3, 6, 7);
}

// What a lane that does not run in the chain is fed.
alignas(64) inline constexpr float kZeros[kBlock] = {};

// One series' outputs for the full block at `at` from its sums s and q.
using LaneOutputs = void (*)(const float* series, const Coefficients& k,
                             const ModeSet& set, int32_t at, const double* s,
                             const double* q);

// What a LaneOutputs does: the output step of the blocked form, a chunk at
// a time as Blocks calls it. A function of its own for each variant: inlined
// into the lanes' loop, it was left scalar.
template <LaneTest T>
PAVIKII_INLINE void lane_outputs(const float* series, const Coefficients& k,
                                 const ModeSet& set, int32_t at,
                                 const double* s, const double* q) {
  const ModesOutputs<T> out{series, k, set};
  for (int32_t g = 0; g < kBlock; g += kChunk)
    out(at + g, kChunk, s + g, q + g);
}

// kLaneSeries series of equal length, all with period n, each with its own
// window and columns.
template <LaneTest T>
struct LaneGroup {
  const float* const* series;  // kLaneSeries of them
  int32_t n;
  const Coefficients& k;
  const ModeSet* sets;  // each series' columns
  Window* w;            // each series' window, moved on block by block
  LaneScratch& scratch;
  LaneOutputs block_outputs;

  // Lane l's block at `at`, one position at a time (Blocks::exact).
  PAVIKII_INLINE void exact(int l, int32_t at, int32_t len) {
    const float* x = series[l];
    Window& wl = w[l];
    for (int32_t j = 0; j < len; ++j) {
      const int32_t i = at + j;
      wl.add(x[i]);
      const Sums now = wl.sums();
      scratch.sb[l][j] = now.s;
      scratch.qb[l][j] = now.q;
      remove_oldest(x, n, wl, i);
    }
  }

  PAVIKII_INLINE void outputs(int l, int32_t at, int32_t len) const {
    const ModesOutputs<T> out{series[l], k, sets[l]};
    out(at, len, scratch.sb[l], scratch.qb[l]);
  }

  // Chain::step over the block for every lane, four lanes to a vector,
  // from and to their S, Q and the outlier test's extremes in ends; lane l
  // adds x[l][j] and takes away y[l][j]. Four positions at a time: their
  // entries and sums turned between a vector per lane and a vector per
  // position by transposing, so that nothing moves one value at a time.
  PAVIKII_INLINE void chain(double (&ends)[4][kLaneSeries],
                            const float* const* x, const float* const* y) {
    Doubles4 s[kQuads], q[kQuads], largest[kQuads], least[kQuads];
    for (int v = 0; v < kQuads; ++v) {
      std::memcpy(&s[v], &ends[0][4 * v], sizeof s[v]);
      std::memcpy(&q[v], &ends[1][4 * v], sizeof q[v]);
      std::memcpy(&largest[v], &ends[2][4 * v], sizeof largest[v]);
      std::memcpy(&least[v], &ends[3][4 * v], sizeof least[v]);
    }
    for (int32_t j = 0; j < kBlock; j += 4) {
      for (int v = 0; v < kQuads; ++v) {
        Floats4 xf[4], yf[4];
        for (int l = 0; l < 4; ++l) {
          std::memcpy(&xf[l], x[4 * v + l] + j, sizeof xf[l]);
          std::memcpy(&yf[l], y[4 * v + l] + j, sizeof yf[l]);
        }
        transpose4(xf[0], xf[1], xf[2], xf[3]);
        transpose4(yf[0], yf[1], yf[2], yf[3]);
        Doubles4 sp[4], qp[4];
        for (int p = 0; p < 4; ++p) {
          const auto xd = __builtin_convertvector(xf[p], Doubles4);
          s[v] = s[v] + xd;
          q[v] = xd * xd + q[v];
          sp[p] = s[v];
          qp[p] = q[v];
          const auto yd = __builtin_convertvector(yf[p], Doubles4);
          const Doubles4 yy = yd * yd;
          s[v] = s[v] - yd;
          q[v] = q[v] - yy;
          lane_max_min(largest[v], yy, least[v], q[v]);
        }
        // Straight to each series' own sums (a lane that does not keep them
        // has them written over).
        transpose4(sp[0], sp[1], sp[2], sp[3]);
        transpose4(qp[0], qp[1], qp[2], qp[3]);
        for (int l = 0; l < 4; ++l) {
          std::memcpy(&scratch.sb[4 * v + l][j], &sp[l], sizeof sp[l]);
          std::memcpy(&scratch.qb[4 * v + l][j], &qp[l], sizeof qp[l]);
        }
      }
    }
    for (int v = 0; v < kQuads; ++v) {
      std::memcpy(&ends[0][4 * v], &s[v], sizeof s[v]);
      std::memcpy(&ends[1][4 * v], &q[v], sizeof q[v]);
      std::memcpy(&ends[2][4 * v], &largest[v], sizeof largest[v]);
      std::memcpy(&ends[3][4 * v], &least[v], sizeof least[v]);
    }
  }

  // Asks for every lane's entries and columns kAhead positions on, as
  // Blocks::prefetch_ahead does for one series: eight series' streams at
  // once are more than the processor's own prefetching followed.
  static constexpr int32_t kAhead = 16 * kBlock;
  PAVIKII_INLINE void prefetch_ahead(int32_t at, int32_t count) const {
    if (count - at <= kAhead + kBlock) return;
    for (int l = 0; l < kLaneSeries; ++l) {
      for (int32_t j = 0; j < kBlock; j += 16) {
        __builtin_prefetch(series[l] + at + kAhead + j);
        for (int32_t m = 0; m < sets[l].size; ++m)
          __builtin_prefetch(sets[l].columns[m].out + at + kAhead + j, 1);
      }
    }
  }

  // The full block at `at` for every lane: the chains side by side where
  // they may run, one position at a time elsewhere; each series' sums end up
  // in sb and qb, its window moved on.
  PAVIKII_INLINE void block(int32_t at) {
    bool chained[kLaneSeries];
    for (int l = 0; l < kLaneSeries; ++l)
      chained[l] = w[l].all_finite() && block_finite(series[l] + at);
    const float* x[kLaneSeries];
    const float* y[kLaneSeries];
    for (int l = 0; l < kLaneSeries; ++l) {
      x[l] = chained[l] ? series[l] + at : kZeros;
      y[l] = chained[l] ? series[l] + at - n + 2 : kZeros;
    }
    // The vectors are filled and read through arrays: indexing a vector's
    // lanes would keep it in memory for the whole loop.
    alignas(32) double ends[4][kLaneSeries];  // S, Q, largest, least
    for (int l = 0; l < kLaneSeries; ++l) {
      ends[0][l] = chained[l] ? w[l].s : 0.0;
      ends[1][l] = chained[l] ? w[l].q : 0.0;
      ends[2][l] = 0.0;
      ends[3][l] = std::numeric_limits<double>::infinity();
    }
    chain(ends, x, y);
    for (int l = 0; l < kLaneSeries; ++l) {
      // Chain::may_have_outsized.
      if (!chained[l] || ends[2][l] > kOutsized * ends[3][l]) {
        exact(l, at, kBlock);
        continue;
      }
      w[l].s = ends[0][l];
      w[l].q = ends[1][l];
    }
  }
};

// Positions N - 2 .. count - 1 of kLaneSeries series, from each one's window
// after the warm-up: full blocks with the chains side by side, then what
// remains one position at a time.
template <LaneTest T>
PAVIKII_INLINE void run_lanes(const float* const* series, int32_t n, Window* w,
                              const Coefficients& k, const ModeSet* sets,
                              int32_t count, LaneScratch& scratch,
                              LaneOutputs outputs) {
  LaneGroup<T> g{series, n, k, sets, w, scratch, outputs};
  int32_t pos = n - 2;
  // pos + kBlock is formed only where it does not pass count.
  for (; count - pos >= kBlock; pos += kBlock) {
    g.prefetch_ahead(pos, count);
    g.block(pos);
    for (int l = 0; l < kLaneSeries; ++l)
      g.block_outputs(series[l], k, sets[l], pos, scratch.sb[l], scratch.qb[l]);
  }
  if (pos < count) {
    for (int l = 0; l < kLaneSeries; ++l) {
      g.exact(l, pos, count - pos);
      g.outputs(l, pos, count - pos);
    }
  }
}

#endif

}  // namespace pavikii
