#include "messages.h"

#include <algorithm>

namespace pavik {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 for a byte
// that starts none (a stray continuation byte, an overlong form, a
// surrogate, past U+10FFFF, or cut short).
size_t utf8_length(std::string_view text, size_t i) {
  const auto byte = [&](size_t j) {
    return j < text.size() ? static_cast<unsigned char>(text[j]) : 0u;
  };
  const unsigned c = byte(i);
  if (c < 0x80) return 1;
  size_t n;
  unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

void append_hex(std::string& r, unsigned char u) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  r += "\\x";
  r += kHex[u >> 4];
  r += kHex[u & 15];
}

}  // namespace

std::string shown(std::string_view text, size_t limit) {
  std::string r;
  r.reserve(std::min(text.size(), limit) + 8);
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8_length(text, i);
    if (i + (n ? n : 1) > limit) {
      r += "\xE2\x80\xA6";  // an ellipsis
      break;
    }
    const auto u = static_cast<unsigned char>(text[i]);
    if (n == 0 || u < 0x20 || u == 0x7F) {
      append_hex(r, u);  // a control byte or one that is not text
      ++i;
    } else {
      r.append(text, i, n);
      i += n;
    }
  }
  return r;
}

std::string quoted(std::string_view text, size_t limit) {
  std::string r(1, '\'');
  r += shown(text, limit);
  r += '\'';
  return r;
}

std::string list_names(const std::vector<std::string>& names, size_t limit) {
  std::string s;
  const size_t listed = names.size() > limit ? limit : names.size();
  for (size_t i = 0; i < listed; ++i) {
    if (i) s += ", ";
    s += names[i].empty() ? "(unnamed)" : shown(names[i], 40);
  }
  if (listed < names.size())
    s += " and " + std::to_string(names.size() - listed) + " more";
  return s;
}

}  // namespace pavik
