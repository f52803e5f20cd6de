#include "row_checks.h"

#include "csv_reader.h"

namespace pavik {
namespace {

bool names_a_time(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* word : {"date", "time", "day"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

RowChecks::RowChecks(const CsvReader& csv, Columns columns, bool check_order,
                     bool single_series,
                     std::function<void(const std::string&)> warn)
    : csv_(csv),
      columns_(columns),
      check_order_(check_order),
      single_series_(single_series),
      warn_(std::move(warn)) {}

std::optional<size_t> RowChecks::possible_dates(const Columns& columns) {
  if (columns.date) return columns.date;
  if (columns.value != 0 && columns.group != size_t{0}) return 0;
  return std::nullopt;
}

// Where the dates are, if anywhere: --date-column, else the first column
// when it is neither the series nor the group-by column and its first cell
// is an ISO date, or a number in a column whose name says date, time or day
// (so that a first column of prices is never taken for dates).
void RowChecks::start(Row& first) {
  started_ = true;
  DateKind kind = DateKind::none;
  dates_ = possible_dates(columns_);
  if (dates_) {
    kind = date_kind_of(first.text(*dates_));
    if (!columns_.date && kind == DateKind::number &&
        !names_a_time(csv_.names()[0]))
      kind = DateKind::none;
  }
  if (kind == DateKind::none) dates_.reset();
  if (dates_ && check_order_)
    order_.emplace(csv_.source(), csv_.names()[*dates_], kind,
                   columns_.group.has_value());
  // Repeated dates need no order: a --date-column of any text will do.
  const auto look_at = columns_.date ? columns_.date : dates_;
  if (look_at && !columns_.group && !single_series_)
    look_.emplace(csv_.source(), csv_.names(), *look_at, columns_.value);
}

Direction RowChecks::check(Row& row, uint32_t code, std::string_view key) {
  if (!started_) start(row);
  if (look_) {
    look_->step(row);
    if (look_->done()) look_.reset();
  }
  if (!order_) return Direction::forward;
  const Direction d =
      order_->step(code, key, row.text(*dates_), row.line(), row.date_key());
  if (d == Direction::backward && !warned_newest_first_) {
    warned_newest_first_ = true;
    warn_(csv_.source() +
          ": the dates run newest-first; reading each series oldest-first "
          "(--order file keeps the file's order)");
  }
  return d;
}

void RowChecks::finish() const {
  if (!order_) return;
  const std::string repeats = order_->repeated_dates_warning();
  if (!repeats.empty()) warn_(repeats);
}

}  // namespace pavik
