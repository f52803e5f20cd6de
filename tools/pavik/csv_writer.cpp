#include "csv_writer.h"

#include <cmath>
#include <cstring>

#include "PavikII.h"
#include "numbers.h"

namespace pavik {

namespace {
constexpr size_t kBufferSize = size_t{1} << 20;
}

CsvWriter::CsvWriter(OutputTarget& out, bool raw_markers)
    : out_(out), raw_markers_(raw_markers), buf_(new char[kBufferSize]) {}

void CsvWriter::flush() {
  out_.write(std::string_view(buf_.get(), used_));
  used_ = 0;
}

void CsvWriter::reserve(size_t bytes) {
  if (used_ + bytes > kBufferSize) flush();
}

void CsvWriter::header(std::string_view input_header,
                       const std::vector<std::string>& result_names) {
  std::string line(input_header);
  for (const std::string& n : result_names) line += "," + n;
  line += '\n';
  reserve(line.size());
  if (line.size() > kBufferSize) return out_.write(line);
  std::memcpy(buf_.get() + used_, line.data(), line.size());
  used_ += line.size();
}

void CsvWriter::row(std::string_view input_row,
                    std::span<const float> results) {
  const size_t cells = results.size() * (1 + kMaxFloatText) + 1;
  if (input_row.size() + cells > kBufferSize) {  // a huge row: as it is
    flush();
    out_.write(input_row);
    input_row = {};
  }
  reserve(input_row.size() + cells);
  char* p = buf_.get() + used_;
  if (!input_row.empty()) std::memcpy(p, input_row.data(), input_row.size());
  p += input_row.size();
  for (const float v : results) {
    *p++ = ',';
    if (raw_markers_ || (std::isfinite(v) && v != NO_VALUE))
      p = write_float(p, v);
  }
  *p++ = '\n';
  used_ = static_cast<size_t>(p - buf_.get());
}

}  // namespace pavik
