// The library's computation in every variant it is built with (the list its
// dispatch chooses from, band_variants.h), callable alike, and the plain
// one-position form that they must match, for the tests that compare them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "band_blocked.h"
#include "band_touch.h"
#include "band_variants.h"

namespace pavik_test {

using Run = void (*)(const float*, int32_t, pavikii::Window,
                     const pavikii::Coefficients&, int32_t, int32_t, float*);

// The reference, compiled here with the library's arithmetic options.
inline void plain(const float* series, int32_t n, pavikii::Window w,
                  const pavikii::Coefficients& k, int32_t mode, int32_t count,
                  float* out) {
  pavikii::run_mode<false>(series, n, w, k, mode, count, out);
}

struct Variant {
  std::string name;
  Run run;
  const pavikii::Variant* built;
};

// The library's variants that this processor runs.
inline std::vector<Variant> variants() {
  std::vector<Variant> v;
  for (const pavikii::Variant& b : pavikii::variants()) {
    if (b.supported())
      v.push_back({b.name, b.run_mode, &b});
    else
      std::printf("skipping %s: not supported by this processor\n", b.name);
  }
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
