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

// kLaneSeries doubles, or their 64-bit masks, in one vector value (two or
// more of the machine's vectors; the compiler splits it). Only ever local
// variables, never arguments, so no calling convention depends on the
// instruction set.
using LaneDoubles =
    double __attribute__((vector_size(sizeof(double) * kLaneSeries)));
using LaneFloats =
    float __attribute__((vector_size(sizeof(float) * kLaneSeries)));
using LaneBits =
    uint64_t __attribute__((vector_size(sizeof(uint64_t) * kLaneSeries)));

// The running sums of every lane for one block, and each series' own.
struct LaneScratch {
  // As the chain stores them: position j's sums of every lane together.
  alignas(64) double s_rows[kBlock][kLaneSeries];
  alignas(64) double q_rows[kBlock][kLaneSeries];
  // The block's entries that join and leave, position by position.
  alignas(64) float x_rows[kBlock][kLaneSeries];
  alignas(64) float y_rows[kBlock][kLaneSeries];
  // Each series' sums, as the outputs read them.
  alignas(64) double sb[kLaneSeries][kBlock];
  alignas(64) double qb[kLaneSeries][kBlock];
};

// a > b ? a : b and a < b ? a : b lane by lane, as Chain's scalar ones (no
// NaN reaches them).
PAVIKII_INLINE void lane_max_min(LaneDoubles& largest, const LaneDoubles& yy,
                                 LaneDoubles& least, const LaneDoubles& q) {
  // Casts between vectors of one size keep the bits.
  const auto keep_largest = (LaneBits)(largest > yy);
  const auto keep_least = (LaneBits)(least < q);
  const auto l = (LaneBits)largest;
  const auto y = (LaneBits)yy;
  const auto m = (LaneBits)least;
  const auto qq = (LaneBits)q;
  largest = (LaneDoubles)((l & keep_largest) | (y & ~keep_largest));
  least = (LaneDoubles)((m & keep_least) | (qq & ~keep_least));
}

// kLaneSeries series of count entries, all with period n, each with its own
// window and columns.
template <LaneTest T>
struct LaneGroup {
  const float* const* series;  // kLaneSeries of them
  int32_t n;
  int32_t count;
  const Coefficients& k;
  const ModeSet* sets;  // each series' columns
  Window* w;            // each series' window, moved on block by block
  LaneScratch& scratch;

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

  // The block's entries, lane beside lane: series l's where it runs in the
  // chain, zeros where it does not.
  PAVIKII_INLINE void gather(int32_t at, const bool* chained) {
    for (int l = 0; l < kLaneSeries; ++l) {
      if (chained[l]) {
        const float* x = series[l] + at;
        const float* y = x - n + 2;
        for (int32_t j = 0; j < kBlock; ++j) {
          scratch.x_rows[j][l] = x[j];
          scratch.y_rows[j][l] = y[j];
        }
      } else {
        for (int32_t j = 0; j < kBlock; ++j) {
          scratch.x_rows[j][l] = 0.0f;
          scratch.y_rows[j][l] = 0.0f;
        }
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
    gather(at, chained);
    LaneDoubles s, q, largest, least;
    for (int l = 0; l < kLaneSeries; ++l) {
      s[l] = chained[l] ? w[l].s : 0.0;
      q[l] = chained[l] ? w[l].q : 0.0;
      largest[l] = 0.0;
      least[l] = std::numeric_limits<double>::infinity();
    }
    for (int32_t j = 0; j < kBlock; ++j) {
      // Chain::step, lane by lane.
      LaneFloats xf, yf;
      std::memcpy(&xf, scratch.x_rows[j], sizeof xf);
      std::memcpy(&yf, scratch.y_rows[j], sizeof yf);
      const auto x = __builtin_convertvector(xf, LaneDoubles);
      s = s + x;
      q = x * x + q;
      std::memcpy(scratch.s_rows[j], &s, sizeof s);
      std::memcpy(scratch.q_rows[j], &q, sizeof q);
      const auto y = __builtin_convertvector(yf, LaneDoubles);
      const LaneDoubles yy = y * y;
      s = s - y;
      q = q - yy;
      lane_max_min(largest, yy, least, q);
    }
    for (int l = 0; l < kLaneSeries; ++l) {
      // Chain::may_have_outsized.
      if (!chained[l] || largest[l] > kOutsized * least[l]) {
        exact(l, at, kBlock);
        continue;
      }
      w[l].s = s[l];
      w[l].q = q[l];
      for (int32_t j = 0; j < kBlock; ++j) {
        scratch.sb[l][j] = scratch.s_rows[j][l];
        scratch.qb[l][j] = scratch.q_rows[j][l];
      }
    }
  }
};

// Positions N - 2 .. count - 1 of kLaneSeries series, from each one's window
// after the warm-up: full blocks with the chains side by side, then what
// remains one position at a time.
template <LaneTest T>
PAVIKII_INLINE void run_lanes(const float* const* series, int32_t n,
                              Window* w, const Coefficients& k,
                              const ModeSet* sets, int32_t count,
                              LaneScratch& scratch) {
  LaneGroup<T> g{series, n, count, k, sets, w, scratch};
  int32_t pos = n - 2;
  // pos + kBlock is formed only where it does not pass count.
  for (; count - pos >= kBlock; pos += kBlock) {
    g.block(pos);
    for (int l = 0; l < kLaneSeries; ++l) g.outputs(l, pos, kBlock);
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
