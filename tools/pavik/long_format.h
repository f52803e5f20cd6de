// Telling a long table (date, symbol, close: several series, one row per
// date and symbol) read as one series, which would mix the symbols' prices
// into one band. Decided while the rows stream past, within the first
// kLongFormatLook rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pavik {

class Row;

inline constexpr int64_t kLongFormatLook = 1000;

class LongFormatLook {
 public:
  // `names`: the header; the date and value columns are never the symbol.
  LongFormatLook(std::string source, const std::vector<std::string>& names,
                 size_t date_col, size_t value_col);

  // Takes the next row. Throws DataError once a date has come back and a
  // text column holds more than one value.
  void step(Row& row);
  // True once the look is over: nothing can trigger any more.
  bool done() const { return rows_ >= kLongFormatLook; }

 private:
  struct Candidate {
    size_t col;
    bool preferred;                 // named symbol or ticker
    std::vector<std::string> seen;  // distinct values, the first few
    bool text = true;               // no cell so far was a number
  };
  [[noreturn]] void refuse(const Candidate& c) const;

  std::string source_;
  const std::vector<std::string>& names_;
  size_t date_col_;
  std::vector<Candidate> candidates_;
  std::unordered_set<std::string> dates_;
  bool repeated_ = false;
  int64_t rows_ = 0;
};

}  // namespace pavik
