// Runs a piece of work with the floating-point exceptions that a host may
// unmask (invalid operation, division by zero, overflow) unmasked, and tells
// whether it trapped. A trap is caught with siglongjmp, so the caller goes
// on with the next piece. Linux with glibc (feenableexcept).
#pragma once

#include <fenv.h>
#include <setjmp.h>
#include <signal.h>

#include <functional>

namespace pavik_test {

inline constexpr int kHostTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

inline sigjmp_buf& trap_point() {
  static sigjmp_buf point;
  return point;
}

// Whether this processor can trap at all; installs the SIGFPE handler.
inline bool prepare_traps() {
  struct sigaction sa {};
  sa.sa_handler = [](int) { siglongjmp(trap_point(), 1); };
  sigemptyset(&sa.sa_mask);
  sigaction(SIGFPE, &sa, nullptr);
  const bool can = feenableexcept(kHostTraps) != -1;
  fedisableexcept(FE_ALL_EXCEPT);
  return can;
}

// Runs `work` with the exceptions unmasked; true when it trapped.
inline bool traps(const std::function<void()>& work) {
  feclearexcept(FE_ALL_EXCEPT);
  if (sigsetjmp(trap_point(), 1) != 0) {
    // The handler ran with the default state; mask again and clear what was
    // raised before the next piece of work.
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    return true;
  }
  feenableexcept(kHostTraps);
  work();
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
  return false;
}

}  // namespace pavik_test
