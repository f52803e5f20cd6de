#include "csv_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "PavikII.h"
#include "numbers.h"
#include "signals.h"

namespace pavik {

namespace {
constexpr size_t kBatchText = size_t{256} << 10;

// Formatting threads: at least three on a machine of five cores or more,
// leaving a core to the parser and one to the reading thread; with more
// threads asked for, all of them but those two (turning floats into text is
// the costliest step of writing every row), but no more than the cores
// allow, since each holds batches of output.
size_t formatting_threads(size_t asked) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t least = cores >= 5 ? 3 : cores >= 3 ? cores - 2 : 1;
  const size_t usable = std::min(asked, cores);
  return std::max(least, usable > 2 ? usable - 2 : 1);
}
}  // namespace

CsvWriter::CsvWriter(OutputTarget& out, bool raw_markers, size_t threads_asked)
    : out_(out), raw_markers_(raw_markers), batch_(std::make_unique<Batch>()) {
  const size_t threads = formatting_threads(threads_asked);
  // One batch filling, one for each thread and three waiting: each batch
  // of short rows takes a megabyte or two, so the queue grows by one batch
  // per thread, not two.
  for (size_t i = 0; i < threads + 3; ++i)
    free_.push_back(std::make_unique<Batch>());
  const SignalsHeld held;  // the threads inherit the mask
  // A process short of memory or address space may get fewer threads, or
  // none: then the rows are formatted and written here, in turn.
  try {
    for (size_t i = 0; i < threads; ++i)
      threads_.emplace_back([this] { format_and_write(); });
  } catch (const std::system_error&) {
  }
}

CsvWriter::~CsvWriter() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (auto& t : threads_) t.join();
}

void CsvWriter::header(std::string_view input_header,
                       const std::vector<std::string>& result_names) {
  std::string line(input_header);
  for (const std::string& n : result_names) line += "," + n;
  row(line, {});
}

void CsvWriter::row(std::string_view input_row,
                    std::span<const float> results) {
  Batch& b = *batch_;
  if (b.ends.empty()) b.per_row = results.size();
  if (results.size() != b.per_row) {  // the header: a batch of its own
    hand_on();
    return row(input_row, results);
  }
  b.text.append(input_row);
  b.ends.push_back(b.text.size());
  b.values.insert(b.values.end(), results.begin(), results.end());
  if (b.text.size() >= kBatchText) hand_on();
}

void CsvWriter::hand_on() {
  if (threads_.empty()) {
    if (batch_->ends.empty()) return;
    format(*batch_);
    out_.write(batch_->out);
    batch_->text.clear();
    batch_->ends.clear();
    batch_->values.clear();
    batch_->out.clear();
    return;
  }
  std::unique_lock lock(mutex_);
  if (error_) rethrow();
  if (batch_->ends.empty()) return;
  // The room for the text is made here: a thread that allocates gets an
  // arena of its own from the C library (64 MiB of address space each),
  // and the formatting threads, as many as --threads asks, then need none.
  // A batch keeps its room when it comes back, so this allocates only
  // while the batches grow.
  batch_->out.reserve(most_formatted(*batch_));
  batch_->number = handed_++;
  todo_.push_back(std::move(batch_));
  changed_.notify_all();
  changed_.wait(lock, [&] { return !free_.empty() || error_; });
  if (error_) rethrow();
  batch_ = std::move(free_.front());
  free_.pop_front();
}

void CsvWriter::pass_on() { hand_on(); }

void CsvWriter::flush() {
  hand_on();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (todo_.empty() && busy_ == 0) || error_; });
  if (error_) rethrow();
}

void CsvWriter::rethrow() {
  std::exception_ptr e = error_;
  std::rethrow_exception(e);
}

void CsvWriter::format_and_write() {
  for (;;) {
    std::unique_ptr<Batch> b;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || !todo_.empty(); });
      if (closing_) return;
      b = std::move(todo_.front());
      todo_.pop_front();
      ++busy_;
    }
    std::exception_ptr failed;
    try {
      format(*b);
    } catch (...) {
      failed = std::current_exception();
    }
    bool write = !failed;
    {
      // Batches are written in the order they were handed on; none after
      // a failed one.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || written_ == b->number; });
      if (closing_) return;
      write = write && !error_;
    }
    if (write) {
      try {
        out_.write(b->out);
      } catch (...) {
        failed = std::current_exception();
      }
    }
    b->text.clear();
    b->ends.clear();
    b->values.clear();
    b->out.clear();
    {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(b));
      ++written_;
      --busy_;
      if (failed && !error_) error_ = failed;
    }
    changed_.notify_all();
  }
}

size_t CsvWriter::most_formatted(const Batch& b) {
  const size_t cells = b.per_row * (1 + kMaxFloatText) + 1;
  return b.text.size() + b.ends.size() * cells;
}

void CsvWriter::format(Batch& b) const {
  std::string& out = b.out;
  out.resize(most_formatted(b));
  char* p = out.data();
  size_t start = 0;
  const float* v = b.values.data();
  for (const size_t end : b.ends) {
    std::memcpy(p, b.text.data() + start, end - start);
    p += end - start;
    for (size_t m = 0; m < b.per_row; ++m, ++v) {
      *p++ = ',';
      if (raw_markers_ || (std::isfinite(*v) && *v != NO_VALUE))
        p = write_float(p, *v);
    }
    *p++ = '\n';
    start = end;
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

}  // namespace pavik
