// Whether each series' dates increase: the check that keeps rows in another
// order from giving levels that look right and are not.
//
// A date is ISO text, yyyy-mm-dd with an optional time after 'T' or a space
// (hh:mm, hh:mm:ss, hh:mm:ss.fff), compared byte by byte, or a decimal
// number ([+-]digits[.digits]), compared by value. The first row's cell
// decides which; a later cell of the other kind (or neither) ends the check
// for the rest of the run, since such dates cannot be compared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pavik {

enum class DateKind : uint8_t { none, iso, number };

// What kind of date a cell holds, if any.
DateKind date_kind_of(std::string_view cell);

// Whether a series' rows run oldest-first (forward), newest-first
// (backward, told by its first step that is not a tie), or it has not shown
// a step yet (unknown).
enum class Direction : uint8_t { unknown, forward, backward };

class DateOrder {
 public:
  // `source` names the file in messages; `grouped`: name the series too.
  DateOrder(std::string source, DateKind kind, bool grouped);

  // Takes the date of the next row of series `code` (called `key`), at
  // `line`, and returns the series' direction. Throws DataError when the
  // dates turn against the series' direction.
  Direction step(uint32_t code, std::string_view key, std::string_view date,
                 int64_t line);

  // The warning for rows with the same date as the row before them in
  // their series: the first such pair, and how many more; empty when none.
  std::string repeated_dates_warning() const;

 private:
  struct Last {
    std::string date;
    double number = 0;
    int64_t line = 0;
    Direction direction = Direction::unknown;
    bool seen = false;
  };
  // <0, 0 or >0 as `date` comes before, with or after `last`. False when
  // `date` is not of the run's kind.
  bool compare(std::string_view date, const Last& last, double* number,
               int* order) const;

  std::string source_;
  DateKind kind_;
  bool grouped_;
  bool checking_ = true;
  std::vector<Last> series_;
  std::string first_repeat_;  // the warning's first pair
  int64_t repeats_ = 0;
};

}  // namespace pavik
