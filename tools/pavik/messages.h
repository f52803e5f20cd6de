// Errors and the pieces of text that go into their messages.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pavik {

// Bad input data or an output that cannot be written (exit status 1). The
// message names the file, line and column where it can.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bad command line (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reader of the output went away (a closed pipe): the run ends quietly.
class OutputClosed : public std::exception {
 public:
  const char* what() const noexcept override { return "output closed"; }
};

// Text from the input, made fit for a message: control bytes (a NUL
// included) and bytes that are not well-formed UTF-8 written as \xNN, so
// that no binary reaches the terminal, and cut to about `limit` bytes with
// an ellipsis, at a character boundary, so that a huge cell stays readable.
std::string shown(std::string_view text, size_t limit = 60);

// How much of a file's name messages show.
inline constexpr size_t kNameShown = 4096;

// shown(text) in single quotes.
std::string quoted(std::string_view text, size_t limit = 60);

// "a, b, c" for messages: at most `limit` names, then "and N more".
std::string list_names(const std::vector<std::string>& names,
                       size_t limit = 10);

}  // namespace pavik
