// Whether each series' dates increase: the check that keeps rows in another
// order from giving levels that look right and are not.
//
// A date is ISO text, yyyy-mm-dd with an optional time after 'T' or a space
// (hh:mm, hh:mm:ss, hh:mm:ss.fff), compared as text with 'T' and the space
// alike, or a decimal number ([+-]digits[.digits]), compared by value. The
// first row's cell decides which; a later cell of another kind (or none) is
// an error, since rows whose dates cannot be compared cannot be checked.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pavik {

enum class DateKind : uint8_t { none, iso, number };

// What kind of date a cell holds, if any.
DateKind date_kind_of(std::string_view cell);

// A date cell read ahead of the in-order step (by the scan threads), so
// that the step compares numbers: its kind; for an ISO date whose fraction
// of a second has at most kPackedFractionDigits digits, its day and time
// packed into two numbers that order as the text does; for a decimal
// number, its value.
struct DateKey {
  uint64_t time = 0;  // a number's value is held here, as its bits
  uint32_t day = 0;
  DateKind kind = DateKind::none;
  bool packed = false;  // day and time hold the ISO date
  double number() const { return std::bit_cast<double>(time); }
};
static_assert(sizeof(DateKey) == 16);  // the threads write one per row
inline constexpr size_t kPackedFractionDigits = 9;
DateKey date_key_of(std::string_view cell);

// Whether a series' rows run oldest-first (forward), newest-first
// (backward, told by its first step that is not a tie), or it has not shown
// a step yet (unknown).
enum class Direction : uint8_t { unknown, forward, backward };

class DateOrder {
 public:
  // `source` and `column` name the file and the dates in messages;
  // `grouped`: name the series too.
  DateOrder(std::string source, std::string column, DateKind kind,
            bool grouped);

  // Takes the date of the next row of series `code` (called `key`), at
  // `line`, and returns the series' direction. `date` is kept as a view
  // until input_moves() is called, so it must point into the input. Throws
  // DataError when the dates turn against the series' direction, or when `date`
  // is not a date of the run's kind. `read` is date_key_of(date) when the
  // caller has it.
  Direction step(uint32_t code, std::string_view key, std::string_view date,
                 int64_t line, const DateKey* read = nullptr);

  // The input's text is about to move: the dates kept as views into it
  // are copied (once per stretch of input, not once per row).
  void input_moves();

  // The warning for rows with the same date as the row before them in
  // their series: the first such pair, and how many more; empty when none.
  std::string repeated_dates_warning() const;

 private:
  // What every row reads first, within one cache line.
  struct Last {
    DateKey read;
    std::string_view date;  // in the input while in_input, else in `kept`
    int64_t line = 0;
    Direction direction = Direction::unknown;
    bool seen = false;
    bool in_input = false;
    std::string kept;
  };
  // -1, 0 or 1 as `date` (of the run's kind, read as `read`) comes before,
  // with or after `last`.
  int compare(std::string_view date, const DateKey& read,
              const Last& last) const;
  [[noreturn]] void refuse_cell(std::string_view cell, int64_t line) const;

  std::string source_;
  std::string column_;
  std::string first_date_;  // the run's first date, which set its kind
  int64_t first_line_ = 0;
  DateKind kind_;
  bool grouped_;
  std::vector<Last> series_;
  std::vector<uint32_t> in_input_;  // the series whose date is in_input
  std::string first_repeat_;        // the warning's first pair
  int64_t repeats_ = 0;
};

}  // namespace pavik
