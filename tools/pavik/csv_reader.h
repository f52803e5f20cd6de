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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "date_order.h"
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
  // The value column's number, when the reader has parsed it already.
  std::optional<float> value() const {
    return parsed_ ? std::optional<float>(value_) : std::nullopt;
  }
  // The date column's cell read as a date, when the reader has read it
  // already; else nullptr.
  const DateKey* date_key() const { return dated_ ? &date_ : nullptr; }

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
  bool parsed_ = false;
  float value_ = 0;
  bool dated_ = false;
  DateKey date_;
};

class WorkerPool;

// How the reader spreads its work over threads.
struct ScanThreads {
  size_t threads = 1;  // 1: every row scanned on the caller's thread
  // The value column, whose numbers the threads parse.
  std::optional<size_t> value_column;
  // Chunks are no smaller than this many bytes; below two chunks' worth,
  // rows are scanned on the caller's thread. Tests make it tiny to cut short
  // inputs into many chunks.
  size_t smallest_chunk = size_t{4} << 10;
  // Threads to use, with at least threads - 1 helpers, instead of the
  // reader's own (for many short readings in a row).
  WorkerPool* pool = nullptr;
};

class CsvReader {
 public:
  // `before_wait` runs whenever the next block of input is not there yet
  // (to pass on the output so far), `after_block` after each block.
  CsvReader(TextSource& input, std::function<void()> before_wait,
            std::function<void()> after_block, ScanThreads threads = {});
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The header: the first row that is not blank. Throws DataError ("the
  // file is empty").
  void read_header();
  const std::vector<std::string>& names() const { return names_; }
  // The threads parse the numbers of this column too (Row::value()).
  void parse_values_of(size_t column) { threads_.value_column = column; }
  // The threads read this column's cells as dates too, with `read`
  // (date_key_of; Row::date_key()).
  using DateReader = DateKey (*)(std::string_view);
  void read_dates_of(size_t column, DateReader read) {
    date_column_ = column;
    read_date_ = read;
  }
  const std::string& header_raw() const { return header_raw_; }

  // The next data row, or nullptr at the end; valid until the next call.
  // Throws DataError for malformed CSV, a row with another number of fields
  // than the header, a blank line followed by more data, no data rows, or a
  // row past the limits above.
  Row* next();

  const std::string& source() const { return input_.name(); }

  // `moves` runs just before the text of the rows handed out so far moves
  // or is overwritten: a caller that keeps views of rows (Row::raw()) past
  // next() copies them then, and only then.
  void before_text_moves(std::function<void()> moves) {
    before_text_moves_ = std::move(moves);
  }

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
  // A row scanned by a thread: where it is in the buffer, how many line
  // breaks it holds, its value; its cells are its chunk's next `stored_`.
  struct ScannedRow {
    uint32_t offset, size, next;
    uint32_t breaks;
    float value;
  };
  // A cell as a chunk keeps it: its buffer offset, its size (at most
  // kMaxFieldBytes) and its kind in the top bits.
  struct PackedCell {
    uint32_t offset, size_kind;
  };
  // Each on cache lines of its own: the threads write their chunks side by
  // side.
  struct alignas(64) Chunk {
    size_t start = 0, limit = 0, end = 0;  // buffer offsets
    bool stopped = false;  // at `end` lies a row for the one-thread path
    std::vector<ScannedRow> rows;
    std::vector<PackedCell> cells;
    std::vector<DateKey> dates;  // with a date column, one per row
    Row scratch;
  };
  static Scan scan(Row& row, size_t stored, int64_t* long_field_breaks,
                   const char* p, const char* end, bool at_end, int64_t* breaks,
                   const char** next);
  [[noreturn]] void refuse(Scan why, int64_t breaks) const;
  Row* next_row();
  void refill();
  bool append_block();
  void move_pending_to_front();
  bool scan_in_parallel();
  void scan_chunk(Chunk& c) const;
  Row* next_scanned();

  TextSource& input_;
  std::function<void()> before_wait_, after_block_, before_text_moves_;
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
  ScanThreads threads_;
  std::optional<size_t> date_column_;
  DateReader read_date_ = nullptr;
  std::unique_ptr<WorkerPool> own_pool_;
  WorkerPool* pool_ = nullptr;
  std::vector<Chunk> chunks_;
  size_t chunks_used_ = 0, chunk_at_ = 0, row_at_ = 0;
  bool chunk_checked_ = false;       // chunks_[chunk_at_] known to be right
  size_t scanned_to_ = 0;            // where the rows taken so far end
  size_t one_thread_at_ = SIZE_MAX;  // a row for the one-thread path
};

}  // namespace pavik
