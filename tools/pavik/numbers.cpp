#include "numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "messages.h"

namespace pavik {

namespace {

// The common cell, plain decimal digits with an optional sign and point
// ("123.45"), read without the general parser: when the digits make an
// integer m < 2^24 and there are f <= 10 of them after the point, m and
// 10^f are exact floats and one IEEE division rounds m / 10^f correctly.
// Anything else returns false and goes to std::from_chars.
bool parse_plain_decimal(std::string_view cell, float* value) {
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                      1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* p = cell.data();
  const char* end = p + cell.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint32_t m = 0;
  int digits = 0, fraction = -1;
  for (; p < end; ++p) {
    const auto d = static_cast<unsigned>(*p - '0');
    if (d < 10) {
      m = m * 10 + d;
      ++digits;
      if (fraction >= 0) ++fraction;
      if (m > (1u << 24) || digits > 9) return false;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (digits == 0 || fraction > 10) return false;
  float v = static_cast<float>(m);
  if (fraction > 0) v = v / kPowers[fraction];
  *value = negative ? -v : v;
  return true;
}

// std::from_chars takes a '-' but no '+': a leading '+' is dropped here,
// and false returned when another sign follows it ("+-5", "++5"), which
// is no number.
bool drop_plus(std::string_view* text) {
  if (!text->starts_with('+')) return true;
  text->remove_prefix(1);
  return !text->starts_with('+') && !text->starts_with('-');
}

}  // namespace

std::optional<float> parse_float(std::string_view cell, const char** why) {
  float fast;
  if (parse_plain_decimal(cell, &fast)) return fast;
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
    cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
    cell.remove_suffix(1);
  if (cell.empty()) {
    *why = "is empty";
    return std::nullopt;
  }
  if (!drop_plus(&cell)) {
    *why = "is not a number";
    return std::nullopt;
  }
  float value = 0;
  const auto [end, ec] =
      std::from_chars(cell.data(), cell.data() + cell.size(), value);
  if (end != cell.data() + cell.size() || ec == std::errc::invalid_argument) {
    *why = "is not a number";
    return std::nullopt;
  }
  if (ec == std::errc::result_out_of_range) {
    *why = "is out of the range of a 32-bit float";
    return std::nullopt;
  }
  return value;
}

int32_t parse_period(std::string_view text, const char* option) {
  const std::string what = std::string(option) + " " + quoted(text, 30);
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() ||
      digits.find_first_not_of("0123456789") != std::string_view::npos)
    throw UsageError(what + ": not a whole number");
  // Leading zeros are decimal zeros, never an octal prefix.
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string_view::npos ? "0" : digits.substr(first);
  if (negative) throw UsageError(what + ": below 2");
  int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max())
      throw UsageError(what + ": too large (at most 2147483647)");
  }
  if (value < 2) throw UsageError(what + ": below 2");
  return static_cast<int32_t>(value);
}

float parse_deviations(std::string_view text, const char* option) {
  const std::string what = std::string(option) + " " + quoted(text, 30);
  std::string_view t = text;
  float value = 0;
  const bool signs_ok = drop_plus(&t);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (!signs_ok || t.empty() || end != t.data() + t.size() ||
      ec == std::errc::invalid_argument)
    throw UsageError(what + ": not a number");
  if (ec == std::errc::result_out_of_range) {
    // Too small for a float rounds to zero; too large has no float.
    const std::string s(t);
    const double d = std::strtod(s.c_str(), nullptr);
    if (!(std::fabs(d) < 1.0))
      throw UsageError("--deviations must be a finite 32-bit float");
    value = std::signbit(d) ? -0.0f : 0.0f;
  }
  if (!std::isfinite(value))
    throw UsageError("--deviations must be a finite 32-bit float");
  return value;
}

char* write_float(char* out, float value) {
  return std::to_chars(out, out + kMaxFloatText, value).ptr;
}

std::string format_float(float value) {
  char buf[kMaxFloatText];
  return std::string(buf, write_float(buf, value));
}

}  // namespace pavik
