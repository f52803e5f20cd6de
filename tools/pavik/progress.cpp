/*
 * Formats bytes read, rate and time left into one line on standard error, rewritten in place. The
 * constructor's next_ delays the first line by one second, and update then redraws it at most
 * every 250 ms.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace pavik {

namespace {

// Divides by 1000 up to TB: 1534000 becomes 1.5 MB, while 999 stays 999 B with no decimals.
std::string bytes(double b) {
  char buf[32];
  const char* unit[] = {"B", "kB", "MB", "GB", "TB"};
  int u = 0;
  while (b >= 1000 && u < 4) b /= 1000, ++u;
  std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", b, unit[u]);
  return buf;
}

// Rounds to whole seconds: 125.4 gives 2:05 and 3725 gives 1:02:05.
std::string duration(double s) {
  char buf[32];
  const auto t = static_cast<long>(s + 0.5);
  if (t >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60,
                  t % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
  return buf;
}

}  // namespace

Progress::Progress(bool enabled)
    : enabled_(enabled && isatty(STDERR_FILENO)),
      start_(Clock::now()),
      next_(start_ + std::chrono::seconds(1)) {}

void Progress::update(uint64_t done, std::optional<uint64_t> total) {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(250);
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // seconds is at least one here, because next_ starts a second after start_, so the division is
  // defined.
  const double rate = static_cast<double>(done) / seconds;
  std::string line = "pavik: " + bytes(static_cast<double>(done));
  if (total && *total > 0) {
    const double part = static_cast<double>(done) / static_cast<double>(*total);
    char pct[16];
    std::snprintf(pct, sizeof pct, " (%.0f%%)", 100 * part);
    line += " of " + bytes(static_cast<double>(*total)) + pct;
  }
  line += ", " + bytes(rate) + "/s";
  // Needs rate above zero and done not past total, since the subtraction is unsigned.
  if (total && rate > 0 && *total >= done)
    line +=
        ", " + duration(static_cast<double>(*total - done) / rate) + " left";
  // Carriage return, the line, and clear to its end.
  line = "\r" + line + "\x1B[K";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::erase() {
  // Writes nothing if no line was ever drawn, so a quiet or short run leaves standard error
  // untouched.
  if (!shown_) return;
  std::fputs("\r\x1B[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace pavik
