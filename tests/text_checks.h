// Small checks shared by the tool's tests and the fuzz target of its
// readers, which is built without GoogleTest.
#pragma once

#include <cstddef>
#include <string_view>

namespace pavik_test {

// True when `text` is well-formed UTF-8 with no control byte (but line
// feeds, where `lines` allows them): fit for a terminal.
inline bool printable_utf8(std::string_view text, bool lines = false) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && !(lines && c == '\n')) || c == 0x7F) return false;
      ++i;
      continue;
    }
    const size_t n = c >= 0xF0 && c <= 0xF4   ? 4
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xC2 && c <= 0xDF ? 2
                                              : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return false;
    i += n;
  }
  return true;
}

// Whether this build runs under AddressSanitizer, whose shadow memory makes
// the tests that measure memory meaningless.
inline bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace pavik_test
