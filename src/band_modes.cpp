// Several modes in one pass: the window's sums once per position, then each
// mode's values from them. A run of positions at a time: the sums of a run
// first (the serial chain of band_touch.h's one-position form), then what
// the modes share at each position (the roots), then every mode's loop over
// the run, which vectorizes as the blocked form's does.
#include "band_modes.h"

#include <algorithm>

#include "band_touch.h"

namespace pavikii {
namespace {

#if defined(__AVX__) || defined(__aarch64__)
constexpr LaneTest kLanes = LaneTest::equal;
#else
constexpr LaneTest kLanes = LaneTest::bits;
#endif

constexpr int32_t kRun = 128;  // positions per run

// One run's sums and the roots the touch-value modes share, computed as
// evaluate_lane computes them (the same operations on the same operands,
// so the same bits).
struct Run {
  double s[kRun];
  double q[kRun];
  uint64_t keep[kRun];  // all ones where D >= 0.0
  double upper[kRun];   // r+ where kept
  double lower[kRun];   // r- where kept
};

// The sums of positions at .. at + len - 1; the window moves on.
PAVIKII_INLINE void sum_run(const float* series, int32_t n, Window& w,
                            int32_t at, int32_t len, Run& r) {
  for (int32_t j = 0; j < len; ++j) {
    const int32_t i = at + j;
    w.add(series[i]);
    const Sums now = w.sums();
    r.s[j] = now.s;
    r.q[j] = now.q;
    remove_oldest(series, n, w, i);
  }
}

template <bool Upper, bool Lower>
void roots_run(const Coefficients& k, int32_t len, Run& r) {
  for (int32_t j = 0; j < len; ++j) {
    const double s = r.s[j];
    const double b = k.h * s;
    const double c = (k.l * s) * s + k.m * r.q[j];
    const double d = b * b - (c * k.a) * 4.0;
    const uint64_t keep = solvable_mask<kLanes>(d);
    const double sq = root(keep_or_zero(keep, d));
    const double bs = keep_or_zero(keep, b);
    const double a2 = select(keep, k.a2, 1.0);
    r.keep[j] = keep;
    if constexpr (Upper) r.upper[j] = (sq - bs) / a2;
    if constexpr (Lower) r.lower[j] = (-bs - sq) / a2;
  }
}

// A touch value, or its percent change from the entry, from a shared root.
template <bool Percent>
void touch_run(const double* roots, const uint64_t* keep, const float* x,
               int32_t len, float* out) {
  constexpr double marker = PAVIKII_NO_VALUE;
  for (int32_t j = 0; j < len; ++j) {
    double r = roots[j];
    if constexpr (Percent) {
      // As evaluate_lane: the entry chosen before it is widened.
      const auto keep32 = static_cast<uint32_t>(keep[j]);
      const uint32_t one = std::bit_cast<uint32_t>(1.0f);
      const uint32_t xb = std::bit_cast<uint32_t>(x[j]);
      const double xs = std::bit_cast<float>(one ^ ((xb ^ one) & keep32));
      r = ((r / xs) - 1.0) * 100.0;
    }
    out[j] = static_cast<float>(select(keep[j], r, marker));
  }
}

// The modes that need no root: evaluate_lane's own loop.
template <int M>
void plain_run(const Coefficients& k, const Run& r, const float* x, int32_t len,
               float* out) {
  for (int32_t j = 0; j < len; ++j)
    out[j] = evaluate_lane<M, kLanes>(k, r.s[j], r.q[j], x[j]);
}

void mode_run(int32_t mode, const Coefficients& k, const Run& r, const float* x,
              int32_t len, float* out) {
  switch (mode) {
    case 1: return touch_run<false>(r.upper, r.keep, x, len, out);
    case 3: return touch_run<true>(r.upper, r.keep, x, len, out);
    case 4: return touch_run<true>(r.lower, r.keep, x, len, out);
    case 5: return plain_run<5>(k, r, x, len, out);
    case 6: return plain_run<6>(k, r, x, len, out);
    case 7: return plain_run<7>(k, r, x, len, out);
    case 8: return plain_run<8>(k, r, x, len, out);
    case 9: return plain_run<9>(k, r, x, len, out);
    case 10: return plain_run<10>(k, r, x, len, out);
    case 11: return plain_run<11>(k, r, x, len, out);
    default:
      // 2 and every mode of 0 or less; 12 and up write nothing.
      if (mode <= 2) touch_run<false>(r.lower, r.keep, x, len, out);
  }
}

bool wants_upper(int32_t mode) { return mode == 1 || mode == 3; }
bool wants_lower(int32_t mode) { return (mode <= 2 && mode != 1) || mode == 4; }

}  // namespace

void band_touch_modes(const float* series, int32_t period, float deviations,
                      std::span<const int32_t> modes, int32_t count,
                      float* out) {
  if (series == nullptr || out == nullptr || count <= 0) return;
  const auto length = static_cast<size_t>(count);
  auto column = [&](size_t m) { return out + m * length; };
  if (period < 2) {
    for (size_t m = 0; m < modes.size(); ++m)
      std::fill(column(m), column(m) + length, PAVIKII_NO_VALUE);
    return;
  }
  // The warm-up, summed once for every mode.
  const int32_t warm = std::min(period - 2, count);
  Window w;
  for (int32_t j = 0; j < warm; ++j) w.warm(series[j]);
  for (size_t m = 0; m < modes.size(); ++m)
    std::fill(column(m), column(m) + warm, PAVIKII_NO_VALUE);
  if (warm == count) return;

  const Coefficients k = coefficients(period, deviations);
  if (modes.size() == 1) {
    // One mode: the blocked form of PavikII, whose chain of sums overlaps
    // the mode's arithmetic.
    if (modes[0] <= 11)
      run_mode<true, kLanes>(series, period, w, k, modes[0], count, out);
    return;
  }
  const bool upper = std::any_of(modes.begin(), modes.end(), wants_upper);
  const bool lower = std::any_of(modes.begin(), modes.end(), wants_lower);
  Run r;
  for (int32_t at = warm; at < count;) {
    const int32_t len = std::min(kRun, count - at);
    sum_run(series, period, w, at, len, r);
    if (upper && lower)
      roots_run<true, true>(k, len, r);
    else if (upper)
      roots_run<true, false>(k, len, r);
    else if (lower)
      roots_run<false, true>(k, len, r);
    for (size_t m = 0; m < modes.size(); ++m)
      mode_run(modes[m], k, r, series + at, len, column(m) + at);
    at += len;
  }
}

}  // namespace pavikii
