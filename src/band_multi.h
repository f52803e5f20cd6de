// Several modes of one call from one pass over the running sums: the blocked
// form of band_blocked.h with an output step that computes what the modes
// share (b, c, D, the mask of solvable positions, the square root and the
// roots) once per position, then each mode's column from them. The same bits
// as each mode alone. Internal: not installed.
#pragma once

#include <cstdint>
#include <limits>

#include "PavikII.h"
#include "band_blocked.h"
#include "band_touch.h"

namespace pavikii {

// One mode's output: count floats from `out`, in which position i is out[i].
struct Column {
  Mode mode;
  float* out;
};

// The columns of a call and what they need computed. Only what some mode
// computes alone is computed, so that no exception is raised that the
// one-position form of every requested mode would not raise.
struct ModeSet {
  const Column* columns;
  int32_t size;
  bool linear = false;        // b
  bool constant = false;      // c
  bool discriminant = false;  // D and the mask
  bool upper = false;         // r+
  bool lower = false;         // r-
  bool percent = false;       // the entries, for the percent changes

  ModeSet(const Column* c, int32_t n) : columns(c), size(n) {
    for (int32_t j = 0; j < n; ++j) {
      const Mode m = c[j].mode;
      upper |= is_root(m) && is_upper(m);
      lower |= is_root(m) && !is_upper(m);
      discriminant |=
          is_root(m) || m == Mode::solvable || m == Mode::discriminant;
      constant |= m == Mode::constant;
      linear |= m == Mode::linear;
      percent |= is_percent(m);
    }
    constant |= discriminant;
    linear |= constant;
  }
};

// Columns a padded chunk stores at once (partial).
constexpr int32_t kModeCount = 4;

// The output step of Blocks for a ModeSet.
template <LaneTest T>
struct ModesOutputs {
  const float* series;
  const Coefficients& k;
  const ModeSet& set;

  PAVIKII_INLINE void operator()(int32_t at, int32_t len, const double* s,
                                 const double* q) const {
    int32_t g = 0;
    for (; g + kChunk <= len; g += kChunk)
      chunk(series + at + g, s + g, q + g, at + g, kChunk);
    if (g < len) partial(at + g, len - g, s + g, q + g);
  }

  // Fewer than kChunk positions, in a chunk padded with positions that
  // raise nothing: NaN sums (a quiet NaN D, not solvable) and entry 1.0.
  PAVIKII_INLINE void partial(int32_t at, int32_t len, const double* s,
                              const double* q) const {
    double sp[kChunk], qp[kChunk];
    float xp[kChunk];
    float op[kModeCount][kChunk];
    for (int32_t j = 0; j < kChunk; ++j) {
      sp[j] = j < len ? s[j] : std::numeric_limits<double>::quiet_NaN();
      qp[j] = j < len ? q[j] : std::numeric_limits<double>::quiet_NaN();
      xp[j] = j < len ? series[at + j] : 1.0f;
    }
    // Column by column, each at most kModeCount of them at once.
    for (int32_t first = 0; first < set.size; first += kModeCount) {
      const int32_t cols =
          set.size - first < kModeCount ? set.size - first : kModeCount;
      Column local[kModeCount];
      for (int32_t m = 0; m < cols; ++m)
        local[m] = {set.columns[first + m].mode, op[m]};
      const ModeSet part(local, cols);
      const ModesOutputs<T> outputs{series, k, part};
      outputs.chunk(xp, sp, qp, 0, kChunk);
      for (int32_t m = 0; m < cols; ++m)
        for (int32_t j = 0; j < len; ++j)
          set.columns[first + m].out[at + j] = op[m][j];
    }
  }

// The quantities a mode does not need are left unset and never read; g++
// cannot see that through the flags (and, inlined into the lanes form, may
// call them certainly unset).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
  // kChunk positions with entries x and sums s, q, whose outputs go to
  // position `to` of each column: the shared quantities, then the columns.
  PAVIKII_INLINE void chunk(const float* x, const double* s, const double* q,
                            int32_t to, int32_t len) const {
    double b[kChunk], c[kChunk], d[kChunk], up[kChunk], lo[kChunk];
    double xs[kChunk];  // the entry where solvable, else 1.0
    uint64_t keep[kChunk];
    if (set.linear)
      for (int32_t j = 0; j < len; ++j) b[j] = k.h * s[j];
    if (set.constant)
      for (int32_t j = 0; j < len; ++j) c[j] = (k.l * s[j]) * s[j] + k.m * q[j];
    if (set.discriminant) {
      for (int32_t j = 0; j < len; ++j) {
        d[j] = b[j] * b[j] - (c[j] * k.a) * 4.0;
        keep[j] = solvable_mask<T>(d[j]);
      }
    }
    // As evaluate_lane: where D < 0.0 or NaN, operands that raise nothing.
    // (Loops without branches inside: the vectorizer leaves those scalar.)
    if (set.upper || set.lower) {
      double sq[kChunk], bs[kChunk], a2[kChunk];
      for (int32_t j = 0; j < len; ++j) {
        sq[j] = root(keep_or_zero(keep[j], d[j]));
        bs[j] = keep_or_zero(keep[j], b[j]);
        a2[j] = select(keep[j], k.a2, 1.0);
      }
      if (set.upper)
        for (int32_t j = 0; j < len; ++j) up[j] = (sq[j] - bs[j]) / a2[j];
      if (set.lower)
        for (int32_t j = 0; j < len; ++j) lo[j] = (-bs[j] - sq[j]) / a2[j];
    }
    if (set.percent)
      for (int32_t j = 0; j < len; ++j) xs[j] = entry_or_one(keep[j], x[j]);
    constexpr double marker = PAVIKII_NO_VALUE;
    for (int32_t m = 0; m < set.size; ++m) {
      // No column overlaps the series or another column.
      float* PAVIKII_RESTRICT o = set.columns[m].out + to;
      switch (set.columns[m].mode) {
        case Mode::upper:
          for (int32_t j = 0; j < len; ++j)
            o[j] = static_cast<float>(select(keep[j], up[j], marker));
          break;
        case Mode::lower:
          for (int32_t j = 0; j < len; ++j)
            o[j] = static_cast<float>(select(keep[j], lo[j], marker));
          break;
        case Mode::upper_percent:
          for (int32_t j = 0; j < len; ++j)
            o[j] = static_cast<float>(
                select(keep[j], percent(up[j], xs[j]), marker));
          break;
        case Mode::lower_percent:
          for (int32_t j = 0; j < len; ++j)
            o[j] = static_cast<float>(
                select(keep[j], percent(lo[j], xs[j]), marker));
          break;
        case Mode::solvable:
          for (int32_t j = 0; j < len; ++j)
            o[j] = static_cast<float>(keep_or_zero(keep[j], 1.0));
          break;
        case Mode::discriminant:
          for (int32_t j = 0; j < len; ++j) o[j] = static_cast<float>(d[j]);
          break;
        case Mode::quadratic:
          for (int32_t j = 0; j < len; ++j) o[j] = static_cast<float>(k.a);
          break;
        case Mode::linear:
          for (int32_t j = 0; j < len; ++j) o[j] = static_cast<float>(b[j]);
          break;
        case Mode::constant:
          for (int32_t j = 0; j < len; ++j) o[j] = static_cast<float>(c[j]);
          break;
        case Mode::sum:
          for (int32_t j = 0; j < len; ++j) o[j] = static_cast<float>(s[j]);
          break;
        case Mode::sum_of_squares:
          for (int32_t j = 0; j < len; ++j) o[j] = static_cast<float>(q[j]);
          break;
        case Mode::none: break;
      }
    }
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

  // The percent change to root r from the entry, xs (entry_or_one).
  static PAVIKII_INLINE double percent(double r, double xs) {
    return ((r / xs) - 1.0) * 100.0;
  }

  // Prefetched ahead as the first column.
  PAVIKII_INLINE float* written(int32_t at) const {
    return set.columns[0].out + at;
  }
};

// Positions N - 2 .. count - 1 of every column, from the window after the
// warm-up.
template <LaneTest T>
PAVIKII_INLINE void run_modes(const float* series, int32_t n, Window w,
                              const Coefficients& k, const ModeSet& set,
                              int32_t count) {
  Scratch scratch;
  const ModesOutputs<T> outputs{series, k, set};
  run_blocks(series, n, w, count, outputs, scratch);
}

}  // namespace pavikii
