// The library's computation in every variant it is built with: the plain
// one-position form and the blocked form in each instruction set, callable
// alike, for the tests that compare them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "band_blocked.h"
#include "band_touch.h"

namespace pavik_test {

using Run = void (*)(const float*, int32_t, pavikii::Window,
                     const pavikii::Coefficients&, int32_t, int32_t, float*);

inline void plain(const float* series, int32_t n, pavikii::Window w,
                  const pavikii::Coefficients& k, int32_t mode, int32_t count,
                  float* out) {
  pavikii::run_mode<false>(series, n, w, k, mode, count, out);
}

template <pavikii::LaneTest T>
inline void blocked(const float* series, int32_t n, pavikii::Window w,
                    const pavikii::Coefficients& k, int32_t mode, int32_t count,
                    float* out) {
  pavikii::run_mode<true, T>(series, n, w, k, mode, count, out);
}

struct Variant {
  std::string name;
  Run run;
};

// The library's variants: built as its run-time dispatch builds them when
// this file is compiled for the x86-64 baseline (compiled for more, as with
// -march=native, the baseline variant already is that build).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__AVX__)
#define PAVIKII_TEST_VARIANTS 1
#endif

#ifdef PAVIKII_TEST_VARIANTS
__attribute__((target("arch=x86-64-v3"))) inline void blocked_v3(
    const float* series, int32_t n, pavikii::Window w,
    const pavikii::Coefficients& k, int32_t mode, int32_t count, float* out) {
  pavikii::run_mode<true, pavikii::LaneTest::equal>(series, n, w, k, mode,
                                                    count, out);
}
__attribute__((target("arch=x86-64-v4,prefer-vector-width=256"))) inline void
blocked_v4(const float* series, int32_t n, pavikii::Window w,
           const pavikii::Coefficients& k, int32_t mode, int32_t count,
           float* out) {
  pavikii::run_mode<true, pavikii::LaneTest::equal>(series, n, w, k, mode,
                                                    count, out);
}
#endif

inline std::vector<Variant> variants() {
  std::vector<Variant> v{
      {"lanes by bits", blocked<pavikii::LaneTest::bits>},
      {"lanes by equality", blocked<pavikii::LaneTest::equal>}};
#ifdef PAVIKII_TEST_VARIANTS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("x86-64-v3"))
    v.push_back({"x86-64-v3", blocked_v3});
  else
    std::printf("skipping x86-64-v3: not supported by this processor\n");
  if (__builtin_cpu_supports("x86-64-v4"))
    v.push_back({"x86-64-v4", blocked_v4});
  else
    std::printf("skipping x86-64-v4: not supported by this processor\n");
#endif
  return v;
}

// Warm-up and every later position of one call, by `run`, as PavikII
// makes the call (period below 2: markers only), into `out`, which holds
// series.size() entries: nothing is allocated, so that the work may be
// left by a jump (see fp_traps.h).
inline void compute_into(Run run, const std::vector<float>& series,
                         int32_t period, float k, int32_t mode,
                         std::vector<float>& out) {
  const auto count = static_cast<int32_t>(series.size());
  if (period < 2) {
    for (float& v : out) v = NO_VALUE;
    return;
  }
  const pavikii::Window w =
      pavikii::warm_up(series.data(), period, count, out.data());
  if (period - 2 < count)
    run(series.data(), period, w, pavikii::coefficients(period, k), mode, count,
        out.data());
}

inline std::vector<float> compute(Run run, const std::vector<float>& series,
                                  int32_t period, float k, int32_t mode,
                                  float fill = -1.0f) {
  std::vector<float> out(series.size(), fill);
  compute_into(run, series, period, k, mode, out);
  return out;
}

}  // namespace pavik_test
