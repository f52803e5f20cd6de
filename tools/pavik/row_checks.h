// The checks every row passes before it is computed: where the dates are,
// whether each series' dates increase (date_order.h), and whether a table
// read as one series is a long table of several (long_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "date_order.h"
#include "long_format.h"

namespace pavik {

class CsvReader;
class Row;

class RowChecks {
 public:
  struct Columns {
    std::optional<size_t> date;  // --date-column
    size_t value;
    std::optional<size_t> group;  // --group-by
  };
  // `check_order`: --order auto. `single_series`: no long-table look.
  // `warn` shows a warning (without the "pavik: " prefix) at once.
  RowChecks(const CsvReader& csv, Columns columns, bool check_order,
            bool single_series, std::function<void(const std::string&)> warn);

  // The column that may hold the dates: --date-column, else the first
  // column unless it is the value or the group-by column. The reader may
  // read its cells as dates ahead (CsvReader::read_dates_of).
  static std::optional<size_t> possible_dates(const Columns& columns);

  // Checks the next row, of series `code` (called `key`), and returns its
  // series' direction (forward when no dates are known). Throws DataError.
  Direction check(Row& row, uint32_t code, std::string_view key);

  // The input's text is about to move (CsvReader::before_text_moves):
  // what is kept of the rows checked so far is copied out of it.
  void input_moves() {
    if (order_) order_->input_moves();
  }

  // True while no row may be written yet: the long-table look is on.
  bool holding() const { return look_.has_value(); }

  // Shows the warnings due at the end of a successful run.
  void finish() const;

 private:
  void start(Row& first);

  const CsvReader& csv_;
  Columns columns_;
  bool check_order_, single_series_;
  std::function<void(const std::string&)> warn_;
  bool started_ = false, warned_newest_first_ = false;
  std::optional<size_t> dates_;  // the column whose order is checked
  std::optional<DateOrder> order_;
  std::optional<LongFormatLook> look_;
};

}  // namespace pavik
