// Whether a period and band width leave any position a touch value: the
// band-touch quadratic's leading coefficient a = (N - 1)^2 - (N - 1) k^2,
// computed exactly as the module computes it, is positive. When it is not
// (k^2 >= N - 1), the next entry can never move N entries' population
// deviation far enough from their mean, so every position is unsolvable or
// divides by zero: no finite level anywhere, whatever the series.
// Internal: for the front ends' warnings, not installed.
#pragma once

#include <cstdint>
#include <optional>

namespace pavikii {

// True when no position of any series can have a finite touch value with
// this period and deviations: the module's a is 0 or less.
bool never_solvable(int32_t period, float deviations);

// The smallest period (2 or more) whose positions can have touch values
// with these deviations; none when no int32 period can.
std::optional<int32_t> smallest_period_with_levels(float deviations);

}  // namespace pavikii
