/*
 * Looks a column up in a header by name, in one scan feeding two lists: a single exact match wins,
 * else a single match ignoring ASCII case. Every other outcome throws DataError naming the source,
 * the kind of column and the clashing or available columns.
 */
#include "columns.h"

#include "messages.h"

namespace pavik {

namespace {

// Only ASCII: the header's bytes are compared as they are, whatever their
// encoding, so a multi-byte letter matches in its own case only.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Messages count columns from 1, so index 0 becomes "column 1".
std::string column_number(size_t i) {
  return "column " + std::to_string(i + 1);
}

}  // namespace

bool same_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

size_t find_column(const std::vector<std::string>& header,
                   const std::string& name, const char* what,
                   const std::string& source) {
  // An exact match lands in both lists, so loose matters only when exact is empty.
  std::vector<size_t> exact, loose;
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) exact.push_back(i);
    if (same_without_case(header[i], name)) loose.push_back(i);
  }
  const std::string head = source + ": " + what + " column " + quoted(name, 40);
  if (exact.size() == 1) return exact[0];
  if (exact.size() > 1)
    throw DataError(head +
                    " is there more than once: " + column_number(exact[0]) +
                    " and " + column_number(exact[1]));
  // With header {"Price","PRICE"} and name "price", exact is empty and loose is {0,1}, so this
  // throws as ambiguous.
  if (loose.size() == 1) return loose[0];
  if (loose.size() > 1)
    throw DataError(head + " is ambiguous: " + quoted(header[loose[0]], 40) +
                    " (" + column_number(loose[0]) + ") and " +
                    quoted(header[loose[1]], 40) + " (" +
                    column_number(loose[1]) + ")");
  throw DataError(source + ": no " + what + " column " + quoted(name, 40) +
                  " (columns: " + list_names(header) + ")");
}

}  // namespace pavik
