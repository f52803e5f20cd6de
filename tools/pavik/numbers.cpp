#include "numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "messages.h"

#if __has_include(<fast_float/fast_float.h>)
#include <fast_float/fast_float.h>
#define PAVIK_HAVE_FAST_FLOAT 1
#else
#define PAVIK_HAVE_FAST_FLOAT 0
#endif

namespace pavik {

namespace {

// Any other decimal whose nearest float is a normal number, by fast_float
// (inline, where the standard library's parser is a call that checks
// more). Both round to nearest and read the same forms; what is left (no
// number, out of range, zero, subnormal, infinite, NaN) goes to
// std::from_chars, which alone decides how it is refused or read.
bool parse_general_normal(std::string_view text, float* value) {
#if PAVIK_HAVE_FAST_FLOAT
  float v = 0;
  const char* end = text.data() + text.size();
  const auto r = fast_float::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isnormal(v)) return false;
  *value = v;
  return true;
#else
  (void)text, (void)value;
  return false;
#endif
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

bool parse_float_general(std::string_view cell, float* value,
                         const char** why) {
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
    cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
    cell.remove_suffix(1);
  if (cell.empty()) {
    *why = "is empty";
    return false;
  }
  if (!drop_plus(&cell)) {
    *why = "is not a number";
    return false;
  }
  if (parse_general_normal(cell, value)) return true;
  const auto [end, ec] =
      std::from_chars(cell.data(), cell.data() + cell.size(), *value);
  if (end != cell.data() + cell.size() || ec == std::errc::invalid_argument) {
    *why = "is not a number";
    return false;
  }
  if (ec == std::errc::result_out_of_range) {
    *why = "is out of the range of a 32-bit float";
    return false;
  }
  return true;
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
