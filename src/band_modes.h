// Several output modes over one series in one pass: for each m, out + m * count
// receives what PavikII(series, period, deviations, modes[m], count, ...)
// stores (warm-up markers included; for a mode of 12 or more those count
// entries are left as they were after the warm-up, as PavikII leaves them). The
// classic bands' numbers (101 to 104, band_classic.h) give those outputs
// instead, which PavikII does not store. Column-major: one contiguous run of
// count floats per mode.
#pragma once
#include <cstdint>
#include <span>
namespace pavikii {
void band_touch_modes(const float* series, int32_t period, float deviations,
                      std::span<const int32_t> modes, int32_t count, float* out);
}  // namespace pavikii
