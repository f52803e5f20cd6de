/*
 * Sorts date cells into ISO text or decimal numbers, and checks that each series' dates keep one
 * direction. date_key_of reads a cell into a DateKey, either here or ahead of time by the caller.
 * For ISO dates it packs day and time into integers that order as the text does. For numbers it
 * stores the value's bits. DateOrder::step compares each row's key with the last one kept for its
 * series in series_. The first step that is not a tie fixes the direction, and a later reversal
 * throws. Dates are held as views into the input until input_moves() copies them into each series'
 * own string.
 */
#include "date_order.h"

#include <charconv>
#include <cstdint>

#include "messages.h"

namespace pavik {
namespace {

// False when the range runs past the end; a count of zero is true whenever `from` is within the
// string.
bool digits(std::string_view s, size_t from, size_t count) {
  if (s.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// hh:mm, hh:mm:ss or hh:mm:ss.f...
bool is_time(std::string_view s) {
  if (!digits(s, 0, 2) || s.size() < 5 || s[2] != ':' || !digits(s, 3, 2))
    return false;
  if (s.size() == 5) return true;
  if (s[5] != ':' || !digits(s, 6, 2)) return false;
  if (s.size() == 8) return true;
  // A '.' needs at least one digit after it, so "10:00:00." is refused.
  return s[8] == '.' && s.size() > 9 && digits(s, 9, s.size() - 9);
}

bool is_iso(std::string_view s) {
  if (s.size() < 10 || !digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) ||
      s[7] != '-' || !digits(s, 8, 2))
    return false;
  if (s.size() == 10) return true;
  // When the string is exactly 11 characters, substr(11) is empty and is_time refuses it, so a
  // trailing 'T' or space alone is not a date.
  return (s[10] == 'T' || s[10] == ' ') && is_time(s.substr(11));
}

bool is_decimal(std::string_view s) {
  // "5.", ".5" and "-3" pass; ".", "+" and "" fail, since at least one digit is required.
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  size_t whole = 0, fraction = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++whole;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++fraction;
  return i == s.size() && whole + fraction > 0;
}

// ISO dates compare as text once the separator before the time is one
// character: "2024-01-01T10:00" and "2024-01-01 10:00" are one time.
int compare_iso(std::string_view a, std::string_view b) {
  const int day = a.substr(0, 10).compare(b.substr(0, 10));
  if (day != 0) return day < 0 ? -1 : 1;
  // Skipping index 10 makes 'T' and ' ' compare alike; a time that is a text prefix of another
  // ("10:00" before "10:00:00") comes first.
  const std::string_view ta = a.size() > 11 ? a.substr(11) : std::string_view();
  const std::string_view tb = b.size() > 11 ? b.substr(11) : std::string_view();
  const int time = ta.compare(tb);
  return time < 0 ? -1 : time > 0;
}

double decimal_value(std::string_view s) {
  // std::from_chars does not take a leading '+', so it is removed here; a '-' is kept. On a failed
  // parse v stays 0.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

unsigned two_digits(std::string_view s, size_t at) {
  return static_cast<unsigned>(s[at] - '0') * 10 +
         static_cast<unsigned>(s[at + 1] - '0');
}

// An ISO date (is_iso) as two numbers whose order is the text's order in
// compare_iso: the day as yyyymmdd (fixed digits compare as their value);
// the time in mixed radix, hh:mm first (0 for none, so a day alone comes
// first), then the seconds (0 for none), then the fraction's digits, each
// as 1 to 10 and the missing ones as 0, in base 11, so that a fraction
// that is a prefix of another comes first, as in the text. False when the
// fraction has too many digits for that.
bool pack_iso(std::string_view s, DateKey& k) {
  // "2024-03-15" gives 20*1000000 + 24*10000 + 3*100 + 15 = 20240315.
  k.day = two_digits(s, 0) * 1000000u + two_digits(s, 2) * 10000u +
          two_digits(s, 5) * 100u + two_digits(s, 8);
  uint64_t hours_minutes = 0, seconds = 0, fraction = 0;
  if (s.size() > 10) {
    // The 1 + keeps "00:00" (1) after a day with no time (0); "10:30" gives 1031.
    hours_minutes = 1 + two_digits(s, 11) * 100ull + two_digits(s, 14);
    if (s.size() > 16) seconds = 1 + two_digits(s, 17);
    if (s.size() > 19) {
      const std::string_view digits = s.substr(20);
      // When packed stays false, compare() falls back to comparing the text.
      if (digits.size() > kPackedFractionDigits) return false;
      // ".5" yields digit value 6 followed by eight zeros, 6 * 11^8; ".50" yields 6 * 11^8 + 1 *
      // 11^7, so it sorts after ".5".
      for (size_t i = 0; i < kPackedFractionDigits; ++i)
        fraction =
            fraction * 11 + (i < digits.size()
                                 ? 1 + static_cast<unsigned>(digits[i] - '0')
                                 : 0);
    }
  }
  constexpr uint64_t kFractions = 2357947691ull;  // 11^9
  static_assert(kPackedFractionDigits == 9);
  // At most (10000 * 101 + 100) * 11^9, far below 2^64.
  k.time = (hours_minutes * 101 + seconds) * kFractions + fraction;
  return true;
}

}  // namespace

DateKind date_kind_of(std::string_view cell) {
  if (is_iso(cell)) return DateKind::iso;
  if (is_decimal(cell)) return DateKind::number;
  return DateKind::none;
}

DateKey date_key_of(std::string_view cell) {
  DateKey k;
  k.kind = date_kind_of(cell);
  if (k.kind == DateKind::iso) k.packed = pack_iso(cell, k);
  if (k.kind == DateKind::number)
    k.time = std::bit_cast<uint64_t>(decimal_value(cell));
  return k;
}

DateOrder::DateOrder(std::string source, std::string column, DateKind kind,
                     bool grouped)
    : source_(std::move(source)),
      column_(std::move(column)),
      kind_(kind),
      grouped_(grouped) {}

int DateOrder::compare(std::string_view date, const DateKey& read,
                       const Last& last) const {
  if (kind_ == DateKind::iso) {
    // If either side lacks a packed key, both are compared as text, which needs last.date to still
    // be valid.
    if (!read.packed || !last.read.packed) return compare_iso(date, last.date);
    if (read.day != last.read.day) return read.day < last.read.day ? -1 : 1;
    return read.time < last.read.time ? -1 : read.time > last.read.time;
  }
  const double number = read.number(), before = last.read.number();
  return number < before ? -1 : number > before;
}

void DateOrder::refuse_cell(std::string_view cell, int64_t line) const {
  throw DataError(source_ + ":" + std::to_string(line) + ": column " +
                  quoted(column_, 40) + ": " + quoted(cell) +
                  " is not a date like line " + std::to_string(first_line_) +
                  "'s (" + quoted(first_date_) +
                  "); --order file takes the rows as they are");
}

Direction DateOrder::step(uint32_t code, std::string_view key,
                          std::string_view date, int64_t line,
                          const DateKey* read) {
  // The first row seen fixes the date shown in refuse_cell's message.
  if (first_line_ == 0) {
    first_date_.assign(date);
    first_line_ = line;
  }
  const DateKey here = read ? *read : date_key_of(date);
  // The kind is checked before the series state is touched, so a refused cell changes nothing.
  if (here.kind != kind_) refuse_cell(date, line);
  // Series codes index series_ directly, so the vector grows to code + 1.
  if (code >= series_.size()) series_.resize(size_t{code} + 1);
  Last& last = series_[code];
  const int order = last.seen ? compare(date, here, last) : 0;
  // A tie keeps the direction; only the first repeated pair is written out, the rest are just
  // counted.
  if (last.seen && order == 0) {
    if (repeats_++ == 0)
      first_repeat_ = source_ + ":" + std::to_string(line) +
                      ": warning: two rows for date " + quoted(date) +
                      " (line " + std::to_string(last.line) + " and line " +
                      std::to_string(line) + ")";
  } else if (last.seen) {
    const Direction now = order > 0 ? Direction::forward : Direction::backward;
    // A series may run forward or backward; for example 1, 2, 1 sets forward and then throws on
    // the second step.
    if (last.direction == Direction::unknown) last.direction = now;
    if (now != last.direction)
      throw DataError(source_ + ":" + std::to_string(line) + ": date " +
                      quoted(date) + " comes after " + quoted(last.date) +
                      " (line " + std::to_string(last.line) + ")" +
                      (grouped_ ? " in series " + quoted(key, 40) : "") +
                      ": the rows are not in date order; sort them "
                      "oldest-first");
  }
  last.date = date;
  // Each series is listed once per stretch of input, however many of its rows arrive.
  if (!last.in_input) {
    last.in_input = true;
    in_input_.push_back(code);
  }
  last.read = here;
  last.line = line;
  last.seen = true;
  return last.direction;
}

void DateOrder::input_moves() {
  for (const uint32_t code : in_input_) {
    Last& last = series_[code];
    // The view is pointed at the series' own copy, so it outlives the input block it came from.
    last.kept.assign(last.date);
    last.date = last.kept;
    last.in_input = false;
  }
  in_input_.clear();
}

std::string DateOrder::repeated_dates_warning() const {
  // With no repeats this returns the empty first_repeat_; with 3 repeats it appends "(and 2
  // more)".
  if (repeats_ <= 1) return first_repeat_;
  return first_repeat_ + " (and " + std::to_string(repeats_ - 1) + " more)";
}

}  // namespace pavik
