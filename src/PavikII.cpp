// The exported function: argument checks, the warm-up, then every later
// position with the instruction set the processor offers. The arithmetic
// lives in band_touch.h and band_blocked.h.

#define PAVIKII_BUILDING 1
#include "PavikII.h"

#include <cstdint>

#include "band_blocked.h"
#include "band_touch.h"

namespace {

using pavikii::Coefficients;
using pavikii::Window;

using pavikii::LaneTest;

// WebAssembly without its vector instructions gains nothing from the blocked
// form, which only adds code (the .wasm is kept small for web pages).
#if defined(__wasm__) && !defined(__wasm_simd128__)
constexpr bool kBlocked = false;
#else
constexpr bool kBlocked = true;
#endif

// The lane test that vectorizes on the instruction set this file is compiled
// for (see LaneTest): the integer one for SSE2.
#if defined(__AVX__) || defined(__aarch64__)
constexpr LaneTest kLaneTest = LaneTest::equal;
#else
constexpr LaneTest kLaneTest = LaneTest::bits;
#endif

// On x86-64 Linux the processor's vector instructions are chosen at run
// time: every variant gives the same bits (vector square root and division
// are correctly rounded, and none contracts into fused multiply-add), so only
// speed differs. With AVX-512, 256-bit vectors: 512-bit ones lower some
// processors' clock for the whole program and gain nothing here, where the
// running sums' chain and the divider set the pace.
//
// (Built for more than the x86-64 baseline, as with -march=native, the one
// variant already is that build.)
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    defined(__ELF__) && !defined(__AVX__)
#define PAVIKII_DISPATCH 1

__attribute__((noinline)) void run_baseline(const float* series, int32_t n,
                                            Window w, const Coefficients& k,
                                            int32_t mode, int32_t count,
                                            float* out) {
  pavikii::run_mode<true, kLaneTest>(series, n, w, k, mode, count, out);
}

__attribute__((target("arch=x86-64-v3"), noinline)) void run_v3(
    const float* series, int32_t n, Window w, const Coefficients& k,
    int32_t mode, int32_t count, float* out) {
  pavikii::run_mode<true, LaneTest::equal>(series, n, w, k, mode, count, out);
}

__attribute__((target("arch=x86-64-v4,prefer-vector-width=256"), noinline)) void
run_v4(const float* series, int32_t n, Window w, const Coefficients& k,
       int32_t mode, int32_t count, float* out) {
  pavikii::run_mode<true, LaneTest::equal>(series, n, w, k, mode, count, out);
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
    for (int32_t j = 0; j < count; ++j) out[j] = PAVIKII_NO_VALUE;
    return count;
  }

  const Window w = pavikii::warm_up(series, period, count, out);

  const Coefficients k = pavikii::coefficients(period, deviations);
  if (period - 2 >= count) return count;
  if (mode > 11) return 0;
#ifdef PAVIKII_DISPATCH
  if (__builtin_cpu_supports("x86-64-v4"))
    run_v4(series, period, w, k, mode, count, out);
  else if (__builtin_cpu_supports("x86-64-v3"))
    run_v3(series, period, w, k, mode, count, out);
  else
    run_baseline(series, period, w, k, mode, count, out);
#else
  pavikii::run_mode<kBlocked, kLaneTest>(series, period, w, k, mode, count,
                                         out);
#endif
  return 0;
}
