// Several series of equal length in one pass, their running sums' chains
// side by side in vector lanes (band_lane_chain.h): for each series j, out[j]
// receives what band_touch_modes(series[j], period, deviations, modes, count,
// out[j]) stores, bit for bit. Column-major, as band_touch_modes writes.
// Internal: not installed.
#pragma once

#include <cstdint>
#include <span>

namespace pavikii {

struct Variant;

// Series whose chains run side by side: a group of fewer goes series by
// series.
inline constexpr int32_t kLaneSeries = 8;

void band_touch_lanes(std::span<const float* const> series, int32_t period,
                      float deviations, std::span<const int32_t> modes,
                      int32_t count, std::span<float* const> out);

// The same with a variant of the caller's choice, for the tests.
void band_touch_lanes_with(const Variant& variant,
                           std::span<const float* const> series, int32_t period,
                           float deviations, std::span<const int32_t> modes,
                           int32_t count, std::span<float* const> out);

}  // namespace pavikii
