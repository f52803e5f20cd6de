#include "csv_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "messages.h"
#include "numbers.h"
#include "worker_pool.h"

namespace pavik {

namespace {

// The bytes that end an unquoted field.
constexpr std::array<bool, 256> kEndsField = [] {
  std::array<bool, 256> t{};
  t[','] = t['"'] = t['\n'] = t['\r'] = true;
  return t;
}();

bool ends_field(char c) { return kEndsField[static_cast<unsigned char>(c)]; }

}  // namespace

std::string_view Row::text(size_t i) {
  const Cell& c = cells_[i];
  if (c.kind != kQuotedWithQuotes) return {c.data, c.size};
  // Room for every cell of the row at once, so that views given out before
  // stay valid.
  if (unquoted_.capacity() < raw_.size()) unquoted_.reserve(raw_.size());
  const size_t start = unquoted_.size();
  for (size_t j = 0; j < c.size; ++j) {
    unquoted_ += c.data[j];
    if (c.data[j] == '"') ++j;  // the second of a doubled quote
  }
  return {unquoted_.data() + start, unquoted_.size() - start};
}

namespace {
// A chunk's text at most: the buffer holds four chunks per thread.
constexpr size_t kLargestChunk = size_t{16} << 10;
constexpr int kKindShift = 30;
static_assert(kMaxFieldBytes < (size_t{1} << kKindShift));
}  // namespace

CsvReader::CsvReader(TextSource& input, std::function<void()> before_wait,
                     std::function<void()> after_block, ScanThreads threads)
    : input_(input),
      before_wait_(std::move(before_wait)),
      after_block_(std::move(after_block)),
      threads_(threads) {
  threads_.threads = std::max<size_t>(threads_.threads, 1);
  if (threads_.threads > 1) {
    pool_ = threads_.pool;
    if (!pool_) {
      own_pool_ = std::make_unique<WorkerPool>(threads_.threads - 1);
      pool_ = own_pool_.get();
    }
    // More chunks than threads, so that the threads scan on while the rows
    // of the first chunks are taken.
    chunks_.resize(4 * threads_.threads);
  }
}

CsvReader::~CsvReader() {
  if (pool_) pool_->finish();
}

// Parses the row at [p, end) into `row`, storing up to `stored` cells. At
// the input's end (at_end) the last row needs no line end; before it, a row
// that may go on past `end` needs more.
CsvReader::Scan CsvReader::scan(Row& row, size_t stored,
                                int64_t* long_field_breaks, const char* p,
                                const char* end, bool at_end, int64_t* breaks,
                                const char** next) {
  row.cells_.clear();
  row.fields_ = 0;
  row.unquoted_.clear();
  row.parsed_ = false;
  row.dated_ = false;
  *breaks = 0;
  int64_t field_breaks = 0;  // the line breaks before the current field
  // A field found: stored up to the header's count, only counted past it.
  // Scan::row when it is taken, else why the row is refused.
  const auto add = [&](const char* start, const char* stop, Row::Kind kind) {
    const auto size = static_cast<size_t>(stop - start);
    if (size > kMaxFieldBytes) {
      *long_field_breaks = field_breaks;
      return Scan::field_too_long;
    }
    if (row.fields_ == kMaxFields) return Scan::too_many_fields;
    if (row.fields_ < stored) row.cells_.push_back({start, size, kind});
    ++row.fields_;
    field_breaks = *breaks;
    return Scan::row;
  };
  // The buffer ends inside a field: more is needed, unless the field is
  // already too long.
  const auto more = [&](const char* start, const char* stop) {
    if (static_cast<size_t>(stop - start) <= kMaxFieldBytes)
      return Scan::need_more;
    *long_field_breaks = field_breaks;
    return Scan::field_too_long;
  };
  const char* q = p;
  for (;;) {
    if (q < end && *q == '"') {
      const char* start = ++q;
      bool doubled = false;
      for (;;) {
        while (q < end && *q != '"' && *q != '\n' && *q != '\r') ++q;
        if (q == end) return at_end ? Scan::open : more(start, q);
        if (*q == '\n') {
          ++*breaks, ++q;
          continue;
        }
        if (q + 1 == end && !at_end) return more(start, q);
        if (*q == '\r') {
          if (q + 1 == end || q[1] != '\n') ++*breaks;
          ++q;
          continue;
        }
        if (q + 1 < end && q[1] == '"') {
          doubled = true;
          q += 2;
          continue;
        }
        break;  // the closing quote
      }
      const Scan added =
          add(start, q, doubled ? Row::kQuotedWithQuotes : Row::kQuoted);
      if (added != Scan::row) return added;
      ++q;
      if (q == end) break;  // the input's end (else need_more above)
      if (*q == ',') {
        ++q;
        continue;
      }
      if (*q != '\n' && *q != '\r') return Scan::text_after_quote;
      break;
    }
    const char* start = q;
    while (q < end && !ends_field(*q)) ++q;
    if (q == end && !at_end) return more(start, q);
    if (q < end && *q == '"') return Scan::quote_in_field;
    const Scan added = add(start, q, Row::kPlain);
    if (added != Scan::row) return added;
    if (q < end && *q == ',') {
      ++q;
      continue;
    }
    break;
  }
  // At a line end or the input's end.
  row.raw_ = std::string_view(p, static_cast<size_t>(q - p));
  if (q == end) {
    *next = q;
  } else if (*q == '\n') {
    *next = q + 1;
  } else {  // CR, alone or before LF
    if (q + 1 == end && !at_end) return Scan::need_more;
    *next = (q + 1 < end && q[1] == '\n') ? q + 2 : q + 1;
  }
  return Scan::row;
}

void CsvReader::move_pending_to_front() {
  if (begin_ == 0) return;
  // The text before begin_ is overwritten from here on.
  if (before_text_moves_) before_text_moves_();
  const size_t pending = end_ - begin_;
  std::memmove(buf_.get(), buf_.get() + begin_, pending);
  begin_ = 0;
  end_ = pending;
}

// Appends the input's next block; false at its end.
bool CsvReader::append_block() {
  const std::string_view block = input_.next();
  if (block.empty()) {
    eof_ = true;
    return false;
  }
  if (end_ + block.size() > capacity_) {
    if (before_text_moves_) before_text_moves_();
    size_t grown = capacity_ ? capacity_ : (size_t{4} << 10);
    while (grown < end_ + block.size()) grown *= 2;
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (end_ > 0) std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    capacity_ = grown;
  }
  std::memcpy(buf_.get() + end_, block.data(), block.size());
  end_ += block.size();
  if (after_block_) after_block_();
  return true;
}

void CsvReader::refill() {
  const size_t pending = end_ - begin_;
  // A row longer than a block: read on until the buffer doubles, so that
  // scanning it again stays linear in its length.
  // Past the longest row there is no need to read on.
  const size_t want = pending > (size_t{64} << 10)
                          ? std::min(2 * pending, kMaxRowBytes + 3)
                          : pending + 1;
  move_pending_to_front();
  while (!eof_ && end_ < want) {
    if (!input_.ready() && before_wait_) before_wait_();
    if (!append_block()) break;
  }
  if (!started_) {
    if (end_ < 3 && !eof_) return;  // the byte-order mark needs three
    started_ = true;
    if (std::string_view(buf_.get(), end_).starts_with("\xEF\xBB\xBF"))
      begin_ = 3;
  }
}

// Scans the rows that start in [c.start, c.limit), up to the first one that
// is not a plain data row.
void CsvReader::scan_chunk(Chunk& c) const {
  // The reader's fields, read once: the caller's thread writes next to them
  // while this runs.
  const char* const buf = buf_.get();
  const char* const end = buf + end_;
  const bool at_end = eof_;
  const size_t stored = stored_, fields = names_.size();
  const std::optional<size_t> value_column = threads_.value_column;
  const std::optional<size_t> date_column = date_column_;
  const DateReader read_date = read_date_;
  c.rows.clear();
  c.cells.clear();
  c.dates.clear();
  const char* p = buf + c.start;
  const char* const limit = buf + c.limit;
  Row& row = c.scratch;
  try {
    while (p < limit) {
      const char* stop = static_cast<size_t>(end - p) > kMaxRowBytes + 2
                             ? p + kMaxRowBytes + 2
                             : end;
      int64_t breaks = 0, long_field_breaks = 0;
      const char* next = nullptr;
      const Scan result = scan(row, stored, &long_field_breaks, p, stop,
                               at_end && stop == end, &breaks, &next);
      if (result != Scan::row || row.raw_.empty() ||
          row.raw_.size() > kMaxRowBytes || row.fields_ != fields)
        break;
      float value = 0;
      if (value_column) {
        const Row::Cell& cell = row.cells_[*value_column];
        const char* why = nullptr;
        const auto v = cell.kind == Row::kQuotedWithQuotes
                           ? std::nullopt
                           : parse_float({cell.data, cell.size}, &why);
        if (!v) break;
        value = *v;
      }
      if (date_column) {
        // A cell with a doubled quote holds a quote: never a date.
        const Row::Cell& cell = row.cells_[*date_column];
        c.dates.push_back(cell.kind == Row::kQuotedWithQuotes
                              ? DateKey{}
                              : read_date({cell.data, cell.size}));
      }
      c.rows.push_back({static_cast<uint32_t>(p - buf),
                        static_cast<uint32_t>(row.raw_.size()),
                        static_cast<uint32_t>(next - buf),
                        static_cast<uint32_t>(breaks), value});
      for (const Row::Cell& cell : row.cells_)
        c.cells.push_back({static_cast<uint32_t>(cell.data - buf),
                           static_cast<uint32_t>(cell.size) |
                               static_cast<uint32_t>(cell.kind) << kKindShift});
      p = next;
    }
  } catch (const std::bad_alloc&) {
    // The rows so far stand; the rest goes the one-thread way.
  }
  c.end = static_cast<size_t>(p - buf);
  c.stopped = p < limit;
}

// Reads what the input has ready, then starts the threads scanning it in
// chunks. False when there is too little for more than one chunk.
bool CsvReader::scan_in_parallel() {
  if (!pool_ || !started_ || begin_ == one_thread_at_) return false;
  const size_t most = chunks_.size();
  move_pending_to_front();
  while (!eof_ && end_ < most * kLargestChunk && input_.ready())
    if (!append_block()) break;
  const size_t text = end_ - begin_;
  const size_t count =
      std::min(most, text / std::max<size_t>(threads_.smallest_chunk, 1));
  if (count < 2) return false;
  // Each chunk's guessed start: just after the first line break at or past
  // its share's start.
  const char* const buf = buf_.get();
  for (size_t i = 0; i < count; ++i) {
    size_t at = begin_ + text * i / count;
    if (i > 0) {
      while (at < end_ && buf[at] != '\n' && buf[at] != '\r') ++at;
      if (at < end_)
        at += buf[at] == '\r' && at + 1 < end_ && buf[at + 1] == '\n' ? 2 : 1;
    }
    chunks_[i].start = at;
  }
  for (size_t i = 0; i < count; ++i)
    chunks_[i].limit = i + 1 < count ? chunks_[i + 1].start : end_;
  pool_->start(count, [this](size_t i) { scan_chunk(chunks_[i]); });
  chunks_used_ = count;
  chunk_at_ = row_at_ = 0;
  chunk_checked_ = false;
  scanned_to_ = begin_;
  return true;
}

// The next row the threads scanned, or nullptr when none is left. From the
// first chunk on, each is taken when the one before ended where it
// started, else scanned again from there; the rows are handed out while the
// threads go on with later chunks.
Row* CsvReader::next_scanned() {
  if (chunks_used_ == 0) return nullptr;
  while (chunk_at_ < chunks_used_) {
    Chunk& c = chunks_[chunk_at_];
    if (!chunk_checked_) {
      pool_->wait(chunk_at_);
      if (c.start != scanned_to_) {
        c.start = scanned_to_;
        c.limit = std::max(c.limit, scanned_to_);
        scan_chunk(c);
      }
      chunk_checked_ = true;
    }
    if (row_at_ < c.rows.size()) {
      const ScannedRow& s = c.rows[row_at_];
      const PackedCell* cells = c.cells.data() + row_at_ * stored_;
      ++row_at_;
      row_.cells_.resize(stored_);
      for (size_t i = 0; i < stored_; ++i)
        row_.cells_[i] = {
            buf_.get() + cells[i].offset,
            cells[i].size_kind & ((uint32_t{1} << kKindShift) - 1),
            static_cast<Row::Kind>(cells[i].size_kind >> kKindShift)};
      row_.fields_ = stored_;
      row_.raw_ = std::string_view(buf_.get() + s.offset, s.size);
      row_.unquoted_.clear();
      row_.parsed_ = threads_.value_column.has_value();
      row_.value_ = s.value;
      row_.dated_ = date_column_.has_value();
      if (row_.dated_) row_.date_ = c.dates[row_at_ - 1];
      row_.line_ = line_;
      line_ += 1 + s.breaks;
      begin_ = s.next;
      return &row_;
    }
    scanned_to_ = c.end;
    ++chunk_at_, row_at_ = 0, chunk_checked_ = false;
    if (c.stopped) break;
  }
  // The buffer stays as it is until the threads are done with it.
  pool_->finish();
  chunks_used_ = 0;
  // Where the scanned rows end, the one-thread path reads the next row.
  one_thread_at_ = scanned_to_;
  return nullptr;
}

Row* CsvReader::next_row() {
  for (;;) {
    if (!started_ || (begin_ == end_ && !eof_)) {
      refill();
      continue;
    }
    if (begin_ == end_) return nullptr;  // and eof_
    const char* p = buf_.get() + begin_;
    const char* end = buf_.get() + end_;
    // The scan sees no more than the longest row and its line end, so that
    // where a too long row is refused does not depend on the blocks read.
    const char* stop = static_cast<size_t>(end - p) > kMaxRowBytes + 2
                           ? p + kMaxRowBytes + 2
                           : end;
    int64_t breaks = 0;
    const char* next = nullptr;
    Scan result = scan(row_, stored_, &long_field_breaks_, p, stop,
                       eof_ && stop == end, &breaks, &next);
    if ((result == Scan::need_more && stop != end) ||
        (result == Scan::row && row_.raw_.size() > kMaxRowBytes))
      result = Scan::row_too_long;
    switch (result) {
      case Scan::row:
        row_.line_ = line_;
        line_ += 1 + breaks;
        begin_ = static_cast<size_t>(next - buf_.get());
        return &row_;
      case Scan::need_more: refill(); continue;
      default: refuse(result, breaks);
    }
  }
}

void CsvReader::refuse(Scan why, int64_t breaks) const {
  const auto at = [&](int64_t line) {
    return source() + ":" + std::to_string(line) + ": ";
  };
  switch (why) {
    case Scan::quote_in_field:
      throw DataError(at(line_ + breaks) +
                      "malformed CSV (a quote inside an unquoted field)");
    case Scan::text_after_quote:
      throw DataError(at(line_ + breaks) +
                      "malformed CSV (text after a closing quote)");
    case Scan::open:
      throw DataError(at(line_) +
                      "malformed CSV (a quoted field is not closed)");
    case Scan::too_many_fields: {
      std::string m =
          at(line_) + "more than " + std::to_string(kMaxFields) + " fields";
      if (!names_.empty())
        m += ", but the header has " + std::to_string(names_.size());
      throw DataError(m);
    }
    case Scan::field_too_long: {
      const size_t field = row_.fields_;  // 0-based: the one being read
      std::string m =
          at(line_ + long_field_breaks_) + "field " + std::to_string(field + 1);
      if (field < names_.size())
        m += " (column " + quoted(names_[field], 40) + ")";
      throw DataError(m + " is longer than 1 MiB (" +
                      std::to_string(kMaxFieldBytes) + " bytes)");
    }
    default:
      throw DataError(at(line_) + "the row is longer than 8 MiB (" +
                      std::to_string(kMaxRowBytes) + " bytes)");
  }
}

void CsvReader::read_header() {
  Row* r;
  while ((r = next_row()) != nullptr && r->raw().empty()) {
  }
  if (r == nullptr) throw DataError(source() + ": the file is empty");
  for (size_t i = 0; i < r->size(); ++i) names_.emplace_back(r->text(i));
  header_raw_ = r->raw();
  stored_ = names_.size();
}

Row* CsvReader::next() {
  Row* scanned = next_scanned();
  if (!scanned && scan_in_parallel()) scanned = next_scanned();
  if (scanned) {
    ++rows_;
    return scanned;
  }
  int64_t blank = 0;  // the line of a blank line not yet followed by data
  Row* r;
  while ((r = next_row()) != nullptr && r->raw().empty())
    if (blank == 0) blank = r->line();
  if (r == nullptr) {
    // Blank lines at the very end are only line ends, not missing rows.
    if (rows_ == 0)
      throw DataError(source() + ": no data rows after the header");
    return nullptr;
  }
  if (blank != 0) {
    const std::string at = source() + ":" + std::to_string(blank) + ": ";
    if (names_.size() == 1)
      throw DataError(at + "column " + quoted(names_[0], 40) +
                      ": '' is empty (a blank line)");
    throw DataError(at + "a blank line, but the header has " +
                    std::to_string(names_.size()) + " fields");
  }
  if (r->size() != names_.size())
    throw DataError(source() + ":" + std::to_string(r->line()) + ": " +
                    std::to_string(r->size()) + " fields, but the header has " +
                    std::to_string(names_.size()));
  ++rows_;
  return r;
}

}  // namespace pavik
