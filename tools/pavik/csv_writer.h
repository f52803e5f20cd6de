// Writing the CSV output: each row's input text as it was, then one column
// per mode. Rows are gathered in batches that threads of their own turn into
// text (the shortest form of each float, the costliest step of a run) and
// write in order, so that formatting overlaps the parsing and computing of
// the next rows.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "output.h"

namespace pavik {

class CsvWriter {
 public:
  // raw_markers: NO_VALUE markers and non-finite results written as numbers
  // rather than as empty cells. threads_asked: the run's --threads, which
  // the formatting threads grow with.
  CsvWriter(OutputTarget& out, bool raw_markers, size_t threads_asked);
  ~CsvWriter();
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  // The header row: the input's header text, then the result names.
  void header(std::string_view input_header,
              const std::vector<std::string>& result_names);
  // A row: the input row's text, then the results.
  void row(std::string_view input_row, std::span<const float> results);
  // Hands the rows so far on to be written, without waiting.
  void pass_on();
  // Writes everything and waits for it. Throws what writing threw
  // (DataError, OutputClosed); so may row() and pass_on(), for an earlier
  // batch.
  void flush();

 private:
  struct Batch {
    std::string text;           // the rows' input text, one after another
    std::vector<size_t> ends;   // where each row's text ends
    std::vector<float> values;  // each row's results
    size_t per_row = 0;
    uint64_t number = 0;  // batches are written in this order
    std::string out;      // the formatted rows
  };
  void hand_on();
  void format_and_write();  // each formatting thread
  // The most bytes batch b's rows take formatted.
  static size_t most_formatted(const Batch& b);
  void format(Batch& b) const;
  void rethrow();

  OutputTarget& out_;
  bool raw_markers_;
  std::unique_ptr<Batch> batch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> todo_, free_;
  size_t busy_ = 0;  // batches being formatted or written
  bool closing_ = false;
  uint64_t handed_ = 0, written_ = 0;  // batch numbers
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

}  // namespace pavik
