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
#include <span>

namespace pavikii {

// True when no position of any series can have a finite touch value with
// this period and deviations: the module's a is 0 or less.
bool never_solvable(int32_t period, float deviations);

// Whether a mode gives touch levels, which exist only at solvable
// positions: the touch values and their percents (1 to 4, and 0 or less,
// which PavikII takes as the lower touch value). The solvable flag, the
// discriminant, the coefficients, the sums and the classic bands have their
// values whatever the period and deviations.
bool gives_levels(int32_t mode);

// True when the front ends warn: one of the modes gives levels, and
// never_solvable(period, deviations) leaves it none anywhere.
bool no_level_possible(int32_t period, float deviations,
                       std::span<const int32_t> modes);

// The smallest period (2 or more) whose positions can have touch values
// with these deviations; none when no int32 period can.
std::optional<int32_t> smallest_period_with_levels(float deviations);

}  // namespace pavikii
