// band_touch_modes with a variant of the caller's choice instead of the one
// the processor runs best: for the tests, which run every variant built.
// Internal: not installed.
#pragma once

#include <cstdint>
#include <span>

#include "band_variants.h"

namespace pavikii {

void band_touch_modes_with(const Variant& variant, const float* series,
                           int32_t period, float deviations,
                           std::span<const int32_t> modes, int32_t count,
                           float* out);

}  // namespace pavikii
