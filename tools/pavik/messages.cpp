#include "messages.h"

namespace pavik {

std::string shown(std::string_view text, size_t limit) {
  bool cut = false;
  if (text.size() > limit) {
    size_t end = limit;
    // Back up to the start of a UTF-8 character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    text = text.substr(0, end);
    cut = true;
  }
  std::string r;
  r.reserve(text.size() + 8);
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      r += "\\x";
      r += kHex[u >> 4];
      r += kHex[u & 15];
    } else {
      r += c;
    }
  }
  if (cut) r += "\xE2\x80\xA6";  // an ellipsis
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
