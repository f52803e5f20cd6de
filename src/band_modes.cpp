// Several modes in one pass, one position at a time: the running sums once,
// and at each position the quantities the modes share (b, c, D, its root and
// the two roots of the quadratic) once, each only when a mode asks for it.
// The operations and their order are those of evaluate() in band_touch.h, so
// every value has its bits.
#include "band_modes.h"

#include <cstddef>

#include "band_touch.h"

namespace pavikii {
namespace {

// What the modes of a call need at each position.
struct Needs {
  bool b = false;      // b (and the quantities below need it)
  bool c = false;      // c and D
  bool upper = false;  // r+ = (sqrt(D) - b) / (a + a)
  bool lower = false;  // r- = (-b - sqrt(D)) / (a + a)

  explicit Needs(std::span<const int32_t> modes) {
    for (const int32_t mode : modes) {
      upper |= mode == 1 || mode == 3;
      lower |= (mode <= 2 && mode != 1) || mode == 4;
      c |= (mode >= 5 && mode <= 6) || mode == 9;
      b |= mode == 8;
    }
    c |= upper || lower;
    b |= c;
  }
};

// The values of one position.
struct Position {
  double s, q, x;
  double b = 0.0, c = 0.0, d = 0.0;
  bool solvable = false;
  double upper = 0.0, lower = 0.0;

  Position(const Coefficients& k, const Needs& needs, Sums at, double entry)
      : s(at.s), q(at.q), x(entry) {
    if (!needs.b) return;
    b = k.h * s;
    if (!needs.c) return;
    c = (k.l * s) * s + k.m * q;
    d = b * b - (c * k.a) * 4.0;
    solvable = at_least(d, 0.0);
    if (!solvable || !(needs.upper || needs.lower)) return;
    const double sq = root(d);
    if (needs.upper) upper = (sq - b) / k.a2;
    if (needs.lower) lower = (-b - sq) / k.a2;
  }

  float touch(double r) const {
    return solvable ? static_cast<float>(r) : PAVIKII_NO_VALUE;
  }
  float percent(double r) const {
    return solvable ? static_cast<float>(((r / x) - 1.0) * 100.0)
                    : PAVIKII_NO_VALUE;
  }

  // The value `mode` stores here; `keep` for a mode that stores nothing.
  float value(int32_t mode, const Coefficients& k, float keep) const {
    switch (mode) {
      case 1: return touch(upper);
      case 3: return percent(upper);
      case 4: return percent(lower);
      case 5: return solvable ? 1.0f : 0.0f;
      case 6: return static_cast<float>(d);
      case 7: return static_cast<float>(k.a);
      case 8: return static_cast<float>(b);
      case 9: return static_cast<float>(c);
      case 10: return static_cast<float>(s);
      case 11: return static_cast<float>(q);
      default: return mode <= 2 ? touch(lower) : keep;
    }
  }
};

}  // namespace

void band_touch_modes(const float* series, int32_t period, float deviations,
                      std::span<const int32_t> modes, int32_t count,
                      float* out) {
  const auto stride = static_cast<ptrdiff_t>(count);
  auto column = [&](size_t m) { return out + static_cast<ptrdiff_t>(m) * stride; };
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
  for (int32_t i = period - 2; i < count; ++i) {
    const double x = w.add(series[i]);
    const Position at(k, needs, w.sums(), x);
    for (size_t m = 0; m < modes.size(); ++m)
      column(m)[i] = at.value(modes[m], k, column(m)[i]);
    remove_oldest(series, period, w, i);
  }
}

}  // namespace pavikii
