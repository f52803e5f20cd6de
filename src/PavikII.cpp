// The exported function: argument checks, the warm-up, then every later
// position with the instruction set the processor offers (band_variants.h).
// The arithmetic lives in band_touch.h and band_blocked.h.

#define PAVIKII_BUILDING 1
#include "PavikII.h"

#include <cstdint>

#include "band_blocked.h"
#include "band_touch.h"
#include "band_variants.h"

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

  const pavikii::Window w = pavikii::warm_up(series, period, count, out);

  const pavikii::Coefficients k = pavikii::coefficients(period, deviations);
  if (period - 2 >= count) return count;
  if (pavikii::mode_of(mode) == pavikii::Mode::none) return 0;
#ifdef PAVIKII_DISPATCH
  pavikii::chosen_variant().run_mode(series, period, w, k, mode, count, out);
#else
  // The one variant, inlined: the Windows DLLs' PavikII calls nothing.
  pavikii::run_mode<pavikii::kBlocked, pavikii::kLaneTest>(series, period, w, k,
                                                           mode, count, out);
#endif
  return 0;
}
