#include "date_order.h"

#include <charconv>

#include "messages.h"

namespace pavik {
namespace {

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
  return s[8] == '.' && s.size() > 9 && digits(s, 9, s.size() - 9);
}

bool is_iso(std::string_view s) {
  if (s.size() < 10 || !digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) ||
      s[7] != '-' || !digits(s, 8, 2))
    return false;
  if (s.size() == 10) return true;
  return (s[10] == 'T' || s[10] == ' ') && is_time(s.substr(11));
}

bool is_decimal(std::string_view s) {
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
  const std::string_view ta = a.size() > 11 ? a.substr(11) : std::string_view();
  const std::string_view tb = b.size() > 11 ? b.substr(11) : std::string_view();
  const int time = ta.compare(tb);
  return time < 0 ? -1 : time > 0;
}

double decimal_value(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

}  // namespace

DateKind date_kind_of(std::string_view cell) {
  if (is_iso(cell)) return DateKind::iso;
  if (is_decimal(cell)) return DateKind::number;
  return DateKind::none;
}

DateOrder::DateOrder(std::string source, std::string column, DateKind kind,
                     bool grouped)
    : source_(std::move(source)),
      column_(std::move(column)),
      kind_(kind),
      grouped_(grouped) {}

int DateOrder::compare(std::string_view date, double number,
                       const Last& last) const {
  if (kind_ == DateKind::iso) return compare_iso(date, last.date);
  return number < last.number ? -1 : number > last.number;
}

void DateOrder::refuse_cell(std::string_view cell, int64_t line) const {
  throw DataError(source_ + ":" + std::to_string(line) + ": column " +
                  quoted(column_, 40) + ": " + quoted(cell) +
                  " is not a date like line " + std::to_string(first_line_) +
                  "'s (" + quoted(first_date_) +
                  "); --order file takes the rows as they are");
}

Direction DateOrder::step(uint32_t code, std::string_view key,
                          std::string_view date, int64_t line) {
  if (first_line_ == 0) {
    first_date_.assign(date);
    first_line_ = line;
  }
  if (date_kind_of(date) != kind_) refuse_cell(date, line);
  if (code >= series_.size()) series_.resize(size_t{code} + 1);
  Last& last = series_[code];
  const double number = kind_ == DateKind::number ? decimal_value(date) : 0;
  const int order = last.seen ? compare(date, number, last) : 0;
  if (last.seen && order == 0) {
    if (repeats_++ == 0)
      first_repeat_ = source_ + ":" + std::to_string(line) +
                      ": warning: two rows for date " + quoted(date) +
                      " (line " + std::to_string(last.line) + " and line " +
                      std::to_string(line) + ")";
  } else if (last.seen) {
    const Direction now = order > 0 ? Direction::forward : Direction::backward;
    if (last.direction == Direction::unknown) last.direction = now;
    if (now != last.direction)
      throw DataError(source_ + ":" + std::to_string(line) + ": date " +
                      quoted(date) + " comes after " + quoted(last.date) +
                      " (line " + std::to_string(last.line) + ")" +
                      (grouped_ ? " in series " + quoted(key, 40) : "") +
                      ": the rows are not in date order; sort them "
                      "oldest-first");
  }
  last.date.assign(date);
  last.number = number;
  last.line = line;
  last.seen = true;
  return last.direction;
}

std::string DateOrder::repeated_dates_warning() const {
  if (repeats_ <= 1) return first_repeat_;
  return first_repeat_ + " (and " + std::to_string(repeats_ - 1) + " more)";
}

}  // namespace pavik
