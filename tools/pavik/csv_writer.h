// Writing the CSV output: each row's input text as it was, then one column
// per mode, through a large buffer.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output.h"

namespace pavik {

class CsvWriter {
 public:
  // raw_markers: NO_VALUE markers and non-finite results written as numbers
  // rather than as empty cells.
  CsvWriter(OutputTarget& out, bool raw_markers);

  // The header row: the input's header text, then the result names.
  void header(std::string_view input_header,
              const std::vector<std::string>& result_names);
  // A row: the input row's text, then the results.
  void row(std::string_view input_row, std::span<const float> results);
  // Passes on what is buffered.
  void flush();

 private:
  void reserve(size_t bytes);

  OutputTarget& out_;
  bool raw_markers_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
};

}  // namespace pavik
