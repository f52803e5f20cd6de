// A one-line progress display on a terminal for long work: bytes read,
// rate, and time left when the size is known. It appears only when
// standard error is a terminal and the work has gone on for a second, and
// it is erased at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace pavik {

class Progress {
 public:
  // enabled: false for --quiet; off anyway when stderr is not a terminal.
  explicit Progress(bool enabled);
  ~Progress() { erase(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Bytes read so far of `total` (when known). Cheap enough to call often.
  void update(uint64_t done, std::optional<uint64_t> total);
  // Removes the line, before other text goes to standard error.
  void erase();

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_, next_;
};

}  // namespace pavik
