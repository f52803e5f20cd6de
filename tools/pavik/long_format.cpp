#include "long_format.h"

#include <algorithm>

#include "columns.h"
#include "csv_reader.h"
#include "date_order.h"
#include "messages.h"
#include "numbers.h"

namespace pavik {
namespace {

// Values kept per column: the two the message names.
constexpr size_t kValuesKept = 2;

// One text per time: an ISO time after 'T' as after a space.
std::string same_time_text(std::string_view cell) {
  std::string text(cell);
  if (text.size() > 10 && text[10] == 'T' &&
      date_kind_of(cell) == DateKind::iso)
    text[10] = ' ';
  return text;
}

}  // namespace

LongFormatLook::LongFormatLook(std::string source,
                               const std::vector<std::string>& names,
                               size_t date_col, size_t value_col)
    : source_(std::move(source)), names_(names), date_col_(date_col) {
  for (size_t i = 0; i < names.size(); ++i)
    if (i != date_col && i != value_col)
      candidates_.push_back({i,
                             same_without_case(names[i], "symbol") ||
                                 same_without_case(names[i], "ticker"),
                             {},
                             true});
  // A column named symbol or ticker is named first when several qualify.
  std::stable_sort(candidates_.begin(), candidates_.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return a.preferred && !b.preferred;
                   });
}

void LongFormatLook::step(Row& row) {
  if (done()) return;
  ++rows_;
  if (!dates_.insert(same_time_text(row.text(date_col_))).second)
    repeated_ = true;
  for (Candidate& c : candidates_) {
    if (!c.text) continue;
    const std::string_view cell = row.text(c.col);
    const char* why;
    if (parse_float(cell, &why)) {
      c.text = false;  // a number: a price or a volume, not a symbol
      continue;
    }
    if (c.seen.size() < kValuesKept &&
        std::find(c.seen.begin(), c.seen.end(), cell) == c.seen.end())
      c.seen.emplace_back(cell);
  }
  if (!repeated_) return;
  for (const Candidate& c : candidates_)
    if (c.text && c.seen.size() > 1) refuse(c);
}

void LongFormatLook::refuse(const Candidate& c) const {
  const std::string name = quoted(names_[c.col], 40);
  const std::string values =
      quoted(c.seen[0], 40) + ", " + quoted(c.seen[1], 40) + ", ...";
  throw DataError(source_ + ": column " + name + " holds several series (" +
                  values + ") while dates repeat; use --group-by " +
                  shown(names_[c.col], 40) +
                  ", or --single-series to read the file as one series");
}

}  // namespace pavik
