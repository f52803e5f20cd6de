// The exported function: argument checks, the warm-up, then every later
// position with the instruction set the processor offers. The arithmetic
// lives in band_touch.h.

#define PAVIKII_BUILDING 1
#include "PavikII.h"

#include <cstdint>

#include "band_touch.h"

namespace {

using pavikii::Coefficients;
using pavikii::Window;

using pavikii::LaneTest;

// The lane test that vectorizes on the instruction set this file is compiled
// for (see LaneTest): the integer one for SSE2.
#if defined(__AVX__) || defined(__aarch64__)
constexpr LaneTest kLaneTest = LaneTest::equal;
#else
constexpr LaneTest kLaneTest = LaneTest::bits;
#endif

template <LaneTest T>
PAVIKII_INLINE void evaluate_positions(const float* series, int32_t period,
                                       Window w, const Coefficients& k,
                                       int32_t mode, int32_t count,
                                       float* out) {
  pavikii::run_mode<true, T>(series, period, w, k, mode, count, out);
}

// On x86-64 Linux the processor's vector instructions are chosen at run
// time: every variant gives the same bits (vector square root and division
// are correctly rounded, and none contracts into fused multiply-add), so only
// speed differs. With AVX-512, 256-bit vectors: 512-bit ones lower some
// processors' clock for the whole program and gain nothing here, where the
// running sums' chain and the divider set the pace.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    defined(__ELF__)
#define PAVIKII_DISPATCH 1

__attribute__((noinline)) void evaluate_baseline(const float* series,
                                                 int32_t period, Window w,
                                                 const Coefficients& k,
                                                 int32_t mode, int32_t count,
                                                 float* out) {
  evaluate_positions<kLaneTest>(series, period, w, k, mode, count, out);
}

__attribute__((target("arch=x86-64-v3"), noinline)) void evaluate_v3(
    const float* series, int32_t period, Window w, const Coefficients& k,
    int32_t mode, int32_t count, float* out) {
  evaluate_positions<LaneTest::equal>(series, period, w, k, mode, count, out);
}

__attribute__((target("arch=x86-64-v4,prefer-vector-width=256"), noinline)) void
evaluate_v4(const float* series, int32_t period, Window w,
            const Coefficients& k, int32_t mode, int32_t count, float* out) {
  evaluate_positions<LaneTest::equal>(series, period, w, k, mode, count, out);
}
#endif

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

  const Window w = pavikii::warm_up(series, period, count, out);

  const Coefficients k = pavikii::coefficients(period, deviations);
  if (period - 2 >= count) return count;
  if (mode > 11) return 0;
#ifdef PAVIKII_DISPATCH
  if (__builtin_cpu_supports("x86-64-v4"))
    evaluate_v4(series, period, w, k, mode, count, out);
  else if (__builtin_cpu_supports("x86-64-v3"))
    evaluate_v3(series, period, w, k, mode, count, out);
  else
    evaluate_baseline(series, period, w, k, mode, count, out);
#else
  evaluate_positions<kLaneTest>(series, period, w, k, mode, count, out);
#endif
  return 0;
}
