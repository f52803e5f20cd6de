// Parsing CSV rows (RFC 4180) from the input's blocks: each row parsed once,
// its cells views into the buffer, nothing allocated per row.
//
// Accepted: quoted fields with commas, doubled quotes and line breaks
// inside; LF, CRLF or CR line ends; a UTF-8 byte-order mark; no line end
// after the last row. Fields are kept exactly as written (no trimming).
//
// Memory stays bounded whatever the input: a row is refused, with its line,
// once it has more than kMaxFields fields, a field longer than
// kMaxFieldBytes or more than kMaxRowBytes in all; fields past the header's
// count are counted, never stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input.h"

namespace pavik {

inline constexpr size_t kMaxFields = size_t{1} << 16;
inline constexpr size_t kMaxFieldBytes = size_t{1} << 20;
inline constexpr size_t kMaxRowBytes = size_t{8} << 20;

class Row {
 public:
  // The number of fields (only rows with the header's number are handed
  // out).
  size_t size() const { return fields_; }
  // The row as it stands in the input, quoting included, without its line
  // end.
  std::string_view raw() const { return raw_; }
  // The value of cell i: quotes removed, doubled quotes made single.
  std::string_view text(size_t i);
  // The line the row starts on, 1-based, line ends of every kind counted.
  int64_t line() const { return line_; }

 private:
  friend class CsvReader;
  enum Kind : uint8_t { kPlain, kQuoted, kQuotedWithQuotes };
  struct Cell {
    const char* data;
    size_t size;
    Kind kind;
  };
  std::vector<Cell> cells_;  // the first ones, up to the reader's limit
  size_t fields_ = 0;
  std::string_view raw_;
  int64_t line_ = 0;
  std::string unquoted_;  // cells with doubled quotes, made single
};

class CsvReader {
 public:
  // `before_wait` runs whenever the next block of input is not there yet
  // (to pass on the output so far), `after_block` after each block.
  CsvReader(TextSource& input, std::function<void()> before_wait,
            std::function<void()> after_block);

  // The header: the first row that is not blank. Throws DataError ("the
  // file is empty").
  void read_header();
  const std::vector<std::string>& names() const { return names_; }
  const std::string& header_raw() const { return header_raw_; }

  // The next data row, or nullptr at the end; valid until the next call.
  // Throws DataError for malformed CSV, a row with another number of fields
  // than the header, a blank line followed by more data, no data rows, or a
  // row past the limits above.
  Row* next();

  const std::string& source() const { return input_.name(); }

 private:
  enum class Scan {
    row,
    need_more,
    quote_in_field,
    text_after_quote,
    open,
    too_many_fields,
    field_too_long,
    row_too_long
  };
  Scan scan(const char* p, const char* end, bool at_end, int64_t* breaks,
            const char** next);
  [[noreturn]] void refuse(Scan why, int64_t breaks) const;
  Row* next_row();
  void refill();

  TextSource& input_;
  std::function<void()> before_wait_, after_block_;
  std::unique_ptr<char[]> buf_;
  size_t capacity_ = 0, begin_ = 0, end_ = 0;
  bool eof_ = false, started_ = false;
  int64_t line_ = 1;
  int64_t rows_ = 0;
  size_t stored_ = kMaxFields;     // cells stored per row: the header's count
  int64_t long_field_breaks_ = 0;  // line breaks before a too long field
  Row row_;
  std::vector<std::string> names_;
  std::string header_raw_;
};

}  // namespace pavik
