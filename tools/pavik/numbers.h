// Numbers as text: cells and command-line values read, results written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pavik {

// A cell as a 32-bit float, correctly rounded. Surrounding spaces and tabs
// are ignored, as is a leading '+'; the rest must be a number ("inf" and
// "nan" count). Empty when it is not, with the reason in `why` ("is empty",
// "is not a number", "is out of the range of a 32-bit float").
std::optional<float> parse_float(std::string_view cell, const char** why);

// The band period: decimal digits only (no octal, hex or exponent), at
// least 2. Throws UsageError naming `option`.
int32_t parse_period(std::string_view text, const char* option);

// The band width, read straight to the nearest 32-bit float (one rounding),
// finite. Throws UsageError naming `option`.
float parse_deviations(std::string_view text, const char* option);

// Writes the shortest text that reads back as the same float to `out`,
// which has room for kMaxFloatText characters; returns the end.
inline constexpr int kMaxFloatText = 32;
char* write_float(char* out, float value);

// The same as a string.
std::string format_float(float value);

}  // namespace pavik
