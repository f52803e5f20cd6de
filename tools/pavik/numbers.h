// Numbers as text: cells and command-line values read, results written.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace pavik {

// A cell as a 32-bit float, correctly rounded. Surrounding spaces and tabs
// are ignored, as is a leading '+'; the rest must be a number ("inf" and
// "nan" count). Empty when it is not, with the reason in `why` ("is empty",
// "is not a number", "is out of the range of a 32-bit float").
// Inline, for the one call per row: the short plain decimal here, every
// other cell in parse_float_general.
inline std::optional<float> parse_float(std::string_view cell,
                                        const char** why);
bool parse_float_general(std::string_view cell, float* value, const char** why);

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

namespace detail {

// Word-at-a-time helpers of the short decimal reader. Its one division is
// compiled in each unit that reads cells, all of which take
// cmake/Exactness.cmake's options.
inline constexpr uint64_t kOnes = 0x0101010101010101ull;

inline uint64_t load32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The n <= 8 characters at p as one little-endian word, zero above them,
// with fixed-size loads only: from 4 characters the first and the last 4
// (which overlap by the same bytes), below that the first, middle and last.
inline uint64_t load_short(const char* p, size_t n) {
  if (n >= 4) return load32(p) | load32(p + n - 4) << (8 * (n - 4));
  const auto byte = [&](size_t i) {
    return static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// 0x80 in each byte of x that is zero, exactly (no carries between bytes).
inline uint64_t zero_bytes(uint64_t x) {
  const uint64_t low7 = 0x7F * kOnes;
  return ~(((x & low7) + low7) | x | low7);
}

// True when all 8 bytes are ASCII digits.
inline bool eight_digits(uint64_t w) {
  return ((w & 0xF0 * kOnes) | (((w + 0x06 * kOnes) & 0xF0 * kOnes) >> 4)) ==
         0x33 * kOnes;
}

// The 8 digit values of v (the first character in the lowest byte) as one
// number, by three multiplications that each join neighbours.
inline uint32_t eight_digit_value(uint64_t v) {
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<uint32_t>(v);
}

// The common cell, a plain decimal of at most 8 characters after an
// optional '-' ("123.45", "-0.5", "7"), read without the general parser and
// without a branch per character: the characters are loaded as one word and
// checked, and their digits combined, 8 at a time. The digits make an
// integer m <= 2^24 and there are f <= 7 of them after the point, so m and
// 10^f are exact floats and one IEEE division rounds m / 10^f correctly
// (10^0 = 1 divides exactly). Anything else returns false and goes to the
// general parser.
inline bool parse_short_decimal(std::string_view cell, float* value) {
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f,
                                      1e4f, 1e5f, 1e6f, 1e7f};
  if constexpr (std::endian::native != std::endian::little) return false;
  const char* p = cell.data();
  size_t n = cell.size();
  const bool negative = n > 0 && *p == '-';
  p += negative, n -= negative;
  if (n == 0 || n > 8) return false;
  const uint64_t w = load_short(p, n);
  const uint64_t used = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
  const uint64_t dots = zero_bytes(w ^ ('.' * kOnes)) & used;
  if ((dots & (dots - 1)) != 0) return false;  // two points
  // The point and the bytes past the end as '0', then every byte a digit.
  const uint64_t other = (dots >> 7) * 0xFF | ~used;
  const uint64_t text = (w & ~other) | ('0' * kOnes & other);
  if (!eight_digits(text)) return false;
  // The digit values with the point taken out, then moved up so that the
  // k digits are the last of eight (leading zeros).
  const uint64_t digits = text - '0' * kOnes;
  const size_t point =
      dots != 0 ? static_cast<size_t>(std::countr_zero(dots)) / 8 : n;
  const size_t k = n - (dots != 0);
  if (k == 0) return false;
  const uint64_t before =
      point >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * point)) - 1;
  const uint64_t joined = (digits & before) | ((digits >> 8) & ~before);
  const uint32_t m = eight_digit_value(joined << (8 * (8 - k)));
  if (m > (1u << 24)) return false;
  const float v = static_cast<float>(m) / kPowers[n - point - (dots != 0)];
  *value = negative ? -v : v;
  return true;
}

}  // namespace detail

std::optional<float> parse_float(std::string_view cell, const char** why) {
  // One std::optional made in one place from a float in memory: merging
  // one returned in a register with one built here stalled every row on a
  // store that the following load could not forward.
  float value;
  if (!detail::parse_short_decimal(cell, &value) &&
      !parse_float_general(cell, &value, why))
    return std::nullopt;
  return value;
}

}  // namespace pavik
