// Reading and writing CSV tables (RFC 4180) for the pavik tool.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pavik {

// Bad input data: the message names the file, line and column where it can.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Table {
  std::string source;  // file name as given, or "<stdin>"
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<long> lines;  // the line each row starts on, 1-based
};

// Parses CSV text: a header row, then data rows with as many fields. Quoted
// fields, CRLF or LF line ends and a UTF-8 byte-order mark are accepted;
// fields are kept exactly as written (no trimming). Throws DataError.
Table parse_csv(std::string_view text, const std::string& source);

// Reads a whole file, or standard input for "-". Throws DataError.
std::string read_input(const std::string& path);

// The index of the column called `name`: an exact match, else the only one
// that matches without regard to case. Empty when there is none.
std::optional<size_t> find_column(const std::vector<std::string>& header,
                                  std::string_view name);

// "a, b, c" for messages.
std::string list_columns(const std::vector<std::string>& header);

// One field as CSV: quoted when it holds a comma, quote, CR or LF, or starts
// or ends with a space.
void append_field(std::string& out, std::string_view field);

// A cell as a 32-bit float, correctly rounded. Surrounding spaces are
// ignored, as is a leading '+'; the rest must be a number ("inf" and "nan"
// count). Empty when it is not, with the reason in `why`.
std::optional<float> parse_float(std::string_view cell, std::string* why);

// The shortest text that reads back as the same float.
std::string format_float(float value);

}  // namespace pavik
