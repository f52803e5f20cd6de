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

// Vector instructions chosen at run time: every variant gives the same bits
// (vector square root and division are correctly rounded, and no variant
// contracts into fused multiply-add), so only speed differs.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    defined(__ELF__)
#define PAVIKII_VARIANTS \
  __attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#else
#define PAVIKII_VARIANTS PAVIKII_INLINE
#endif

PAVIKII_VARIANTS void evaluate_positions(const float* series, int32_t period,
                                         Window w, const Coefficients& k,
                                         int32_t mode, int32_t count,
                                         float* out) {
  pavikii::run_mode<true>(series, period, w, k, mode, count, out);
}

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
  if (mode <= 11) evaluate_positions(series, period, w, k, mode, count, out);
  return 0;
}
