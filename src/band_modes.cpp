// Several modes in one pass. The running sums advance once per position,
// and at each position the quantities the modes share (b, c, D, whether
// D >= 0, the root and the two touch values) are computed once, each only
// when a mode of the call asks for it, into a block of positions; then
// every mode writes its run of the block from them. (Choosing the mode at
// every position instead, inside the loop, made it twice as slow.) The root
// and the divisions happen only where D >= 0.0, and the operations and their
// order are those of evaluate() in band_touch.h, so every value has its bits.
#include "band_modes.h"

#include <cstddef>

#include "band_touch.h"

namespace pavikii {
namespace {

constexpr int32_t kModesBlock = 64;

// What the modes of a call need at each position: what to compute, and
// what to keep in the block for the modes to write.
struct Needs {
  bool b = false;      // b (c, D and the roots need it too)
  bool d = false;      // c, D and whether D >= 0
  bool upper = false;  // r+ = (sqrt(D) - b) / (a + a)
  bool lower = false;  // r- = (-b - sqrt(D)) / (a + a)
  bool keep_sums = false, keep_entry = false;
  bool keep_b = false, keep_c = false, keep_d = false;

  explicit Needs(std::span<const int32_t> modes) {
    for (const int32_t mode : modes) {
      upper |= mode == 1 || mode == 3;
      lower |= (mode <= 2 && mode != 1) || mode == 4;
      keep_d |= mode == 6;
      keep_b |= mode == 8;
      keep_c |= mode == 9;
      keep_sums |= mode == 10 || mode == 11;
      keep_entry |= mode == 3 || mode == 4;
      d |= mode == 5;
    }
    d |= upper || lower || keep_d || keep_c;
    b = d || keep_b;
  }
};

// The shared quantities of one block of positions.
struct Block {
  double s[kModesBlock], q[kModesBlock], x[kModesBlock];
  double b[kModesBlock], c[kModesBlock], d[kModesBlock];
  double upper[kModesBlock], lower[kModesBlock];
  bool solvable[kModesBlock];

  // Position j of the block, from its sums and entry: one loop with the
  // running sums, so that this work overlaps their chain of additions.
  PAVIKII_INLINE void derive(const Coefficients& k, const Needs& needs,
                             int32_t j, Sums at, double entry) {
    if (needs.keep_sums) {
      s[j] = at.s;
      q[j] = at.q;
    }
    if (needs.keep_entry) x[j] = entry;
    if (!needs.b) return;
    const double bj = k.h * at.s;
    if (needs.keep_b) b[j] = bj;
    if (!needs.d) return;
    const double cj = (k.l * at.s) * at.s + k.m * at.q;
    const double dj = bj * bj - (cj * k.a) * 4.0;
    if (needs.keep_c) c[j] = cj;
    if (needs.keep_d) d[j] = dj;
    solvable[j] = at_least(dj, 0.0);
    if (!solvable[j]) return;
    if (!needs.upper && !needs.lower) return;
    const double sq = root(dj);
    if (needs.upper) upper[j] = (sq - bj) / k.a2;
    if (needs.lower) lower[j] = (-bj - sq) / k.a2;
  }

  PAVIKII_INLINE void touch(const double* r, int32_t len, float* o) const {
    for (int32_t j = 0; j < len; ++j)
      o[j] = solvable[j] ? static_cast<float>(r[j]) : PAVIKII_NO_VALUE;
  }

  PAVIKII_INLINE void percent(const double* r, int32_t len, float* o) const {
    for (int32_t j = 0; j < len; ++j)
      o[j] = solvable[j] ? static_cast<float>(((r[j] / x[j]) - 1.0) * 100.0)
                         : PAVIKII_NO_VALUE;
  }

  static PAVIKII_INLINE void narrow(const double* v, int32_t len, float* o) {
    for (int32_t j = 0; j < len; ++j) o[j] = static_cast<float>(v[j]);
  }

  // Mode `mode`'s run of the block into o; a mode of 12 or more writes
  // nothing.
  PAVIKII_INLINE void write(int32_t mode, const Coefficients& k, int32_t len,
                            float* o) const {
    switch (mode) {
      case 1: return touch(upper, len, o);
      case 3: return percent(upper, len, o);
      case 4: return percent(lower, len, o);
      case 5:
        for (int32_t j = 0; j < len; ++j) o[j] = solvable[j] ? 1.0f : 0.0f;
        return;
      case 6: return narrow(d, len, o);
      case 7:
        for (int32_t j = 0; j < len; ++j) o[j] = static_cast<float>(k.a);
        return;
      case 8: return narrow(b, len, o);
      case 9: return narrow(c, len, o);
      case 10: return narrow(s, len, o);
      case 11: return narrow(q, len, o);
      default:
        if (mode <= 2) touch(lower, len, o);
    }
  }
};

}  // namespace

void band_touch_modes(const float* series, int32_t period, float deviations,
                      std::span<const int32_t> modes, int32_t count,
                      float* out) {
  const auto stride = static_cast<ptrdiff_t>(count);
  auto column = [&](size_t m) PAVIKII_LAMBDA_INLINE {
    return out + static_cast<ptrdiff_t>(m) * stride;
  };
  if (period < 2) {
    for (size_t m = 0; m < modes.size(); ++m)
      for (int32_t j = 0; j < count; ++j) column(m)[j] = PAVIKII_NO_VALUE;
    return;
  }
  Window w;
  for (int32_t j = 0; j <= period - 3 && j < count; ++j) {
    for (size_t m = 0; m < modes.size(); ++m) column(m)[j] = PAVIKII_NO_VALUE;
    w.warm(series[j]);
  }
  const Coefficients k = coefficients(period, deviations);
  const Needs needs(modes);
  // Zeros at first: a mode reads only what its positions computed, but the
  // loops may read a stale slot where they store the marker instead.
  Block block{};
  // Positions [at, count) remain; no index passes count.
  for (int32_t at = period - 2; at < count;) {
    const int32_t len = count - at < kModesBlock ? count - at : kModesBlock;
    for (int32_t j = 0; j < len; ++j) {
      const int32_t i = at + j;
      const double x = w.add(series[i]);
      block.derive(k, needs, j, w.sums(), x);
      remove_oldest(series, period, w, i);
    }
    for (size_t m = 0; m < modes.size(); ++m)
      block.write(modes[m], k, len, column(m) + at);
    at += len;
  }
}

}  // namespace pavikii
