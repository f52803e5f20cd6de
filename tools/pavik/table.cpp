/*
 * Turns CSV text into a Table and provides the related input, column lookup, CSV output and float
 * conversion helpers. parse_csv feeds libcsv one line at a time, and libcsv calls on_field and
 * on_row with a shared Parser: fields collect in Parser::fields until on_row moves them into the
 * header (the first row) or into a data row with its starting line. A field-count mismatch is only
 * recorded in Parser::error inside the callback. parse_csv checks it after each line, frees the
 * libcsv parser and then throws DataError.
 */
#include "table.h"

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace pavik {

namespace {

// Passed to libcsv as the user pointer. row_line is fixed when the first non-blank line of a row
// is fed, so a row whose quoted field spans several lines reports the line it began on.
struct Parser {
  Table* table;
  std::vector<std::string> fields;
  long line = 1;      // line being fed
  long row_line = 1;  // line the current row started on
  bool at_row_start = true;
  bool have_header = false;
  std::string error;
};

void on_field(void* data, size_t len, void* user) {
  auto* p = static_cast<Parser*>(user);
  p->fields.emplace_back(static_cast<const char*>(data), len);
}

void on_row(int /*terminator*/, void* user) {
  auto* p = static_cast<Parser*>(user);
  Table& t = *p->table;
  if (!p->have_header) {
    t.header = std::move(p->fields);
    p->have_header = true;
  } else if (p->error.empty()) {
    // Only the first mismatch is recorded, because later rows are skipped once error is set; the
    // mismatching row itself is still stored.
    if (p->fields.size() != t.header.size()) {
      p->error = t.source + ":" + std::to_string(p->row_line) + ": " +
                 std::to_string(p->fields.size()) +
                 " fields, but the header has " +
                 std::to_string(t.header.size());
    }
    t.rows.push_back(std::move(p->fields));
    t.lines.push_back(p->row_line);
  }
  p->fields.clear();
  // The next non-blank line fed will set row_line for the following row.
  p->at_row_start = true;
}

// Fields are kept exactly as written: nothing counts as padding.
int no_space(unsigned char) { return 0; }

// A line made only of CR and LF does not mark the start of a row.
bool blank_line(std::string_view s) {
  return s.find_first_not_of("\r\n") == std::string_view::npos;
}

}  // namespace

Table parse_csv(std::string_view text, const std::string& source) {
  Table table;
  table.source = source;
  // The UTF-8 byte-order mark is stripped so it does not become part of the first header name.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  csv_parser csv;
  if (csv_init(&csv, CSV_STRICT | CSV_STRICT_FINI) != 0)
    throw DataError(source + ": out of memory");
  // Reports no character as a space, so libcsv does not trim fields.
  csv_set_space_func(&csv, no_space);
  Parser p;
  p.table = &table;
  // The parser is freed before throwing, because the throw leaves parse_csv.
  auto fail = [&](const std::string& what) {
    csv_free(&csv);
    throw DataError(what);
  };

  // Feed a line at a time, so that rows know the line they start on.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // len includes the '\n'. For "a,b\nc", the first pass feeds 4 bytes and the second feeds the
    // remaining 1 byte.
    const size_t len = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(0, len);
    if (p.at_row_start && !blank_line(line)) {
      p.row_line = p.line;
      p.at_row_start = false;
    }
    // csv_parse returns the number of bytes it consumed; in strict mode, a shorter count means an
    // error.
    if (csv_parse(&csv, line.data(), line.size(), on_field, on_row, &p) !=
        line.size())
      fail(source + ":" + std::to_string(p.line) + ": malformed CSV (" +
           csv_strerror(csv_error(&csv)) + ")");
    if (!p.error.empty()) fail(p.error);
    text.remove_prefix(len);
    ++p.line;
  }
  // Flushes a last row that has no trailing newline; it fails while a quoted field is still open.
  if (csv_fini(&csv, on_field, on_row, &p) != 0)
    fail(source + ":" + std::to_string(p.row_line) +
         ": malformed CSV (a quoted field is not closed)");
  csv_free(&csv);
  if (!p.error.empty()) throw DataError(p.error);
  if (!p.have_header) throw DataError(source + ": the file is empty");
  if (table.rows.empty())
    throw DataError(source + ": no data rows after the header");
  return table;
}

std::string read_input(const std::string& path) {
  if (path == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    if (std::cin.bad()) throw DataError("<stdin>: read error");
    return s.str();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError(path + ": cannot open: " + std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  if (in.bad()) throw DataError(path + ": read error: " + std::strerror(errno));
  return text;
}

// An exact match wins over case-insensitive ones. For the header {"Close","close"}, "close" gives
// 1, while "CLOSE" matches both and gives nullopt.
std::optional<size_t> find_column(const std::vector<std::string>& header,
                                  std::string_view name) {
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  std::optional<size_t> found;
  auto lower = [](std::string_view s) {
    std::string r(s);
    for (auto& c : r)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
  };
  const std::string want = lower(name);
  for (size_t i = 0; i < header.size(); ++i) {
    if (lower(header[i]) == want) {
      if (found) return std::nullopt;  // ambiguous
      found = i;
    }
  }
  return found;
}

std::string list_columns(const std::vector<std::string>& header) {
  std::string s;
  for (const auto& h : header) {
    if (!s.empty()) s += ", ";
    s += h.empty() ? "(unnamed)" : h;
  }
  return s;
}

void append_field(std::string& out, std::string_view field) {
  const bool quote =
      field.find_first_of(",\"\r\n") != std::string_view::npos ||
      (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quote) {
    out += field;
    return;
  }
  out += '"';
  // Each quote is doubled, so the field a"b is written as "a""b".
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::optional<float> parse_float(std::string_view cell, std::string* why) {
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
    cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
    cell.remove_suffix(1);
  // from_chars does not accept a leading '+', so it is removed here.
  if (cell.starts_with('+')) cell.remove_prefix(1);
  if (cell.empty()) {
    *why = "is empty";
    return std::nullopt;
  }
  float value = 0;
  const auto [end, ec] =
      std::from_chars(cell.data(), cell.data() + cell.size(), value);
  // A partly numeric cell such as "1.5x" fails because end stops short of the cell's end.
  if (end != cell.data() + cell.size() || ec == std::errc::invalid_argument) {
    *why = "is not a number";
    return std::nullopt;
  }
  // For example, "1e40" is beyond the largest float.
  if (ec == std::errc::result_out_of_range) {
    *why = "is out of the range of a 32-bit float";
    return std::nullopt;
  }
  return value;
}

std::string format_float(float value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace pavik
