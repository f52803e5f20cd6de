// The state of a band-touch computation as data: the call's coefficients and
// the running window. Declares and never computes (the arithmetic is in
// band_touch.h and band_window.h), so that a header of the library's that
// holds this state, such as band_stream.h, brings no arithmetic into the
// programs that include it. Internal: not installed.
#pragma once

#include <cstdint>

namespace pavikii {

// Coefficients that depend on the period and the deviations alone.
struct Coefficients {
  double a;  // quadratic coefficient
  double h;  // b = h * S
  double l;  // c = (l * S) * S + m * Q
  double m;
  double a2;  // a + a, the divisor of the roots
};

struct Sums {
  double s;
  double q;
};

// Running sums of the known window, and how many of its entries are NaN,
// +infinity and -infinity (band_window.h).
struct Window {
  double s = 0.0;  // the running sums, while the window is all finite
  double q = 0.0;
  // The largest Q since S and Q were last summed afresh: what the rounding
  // residue they may carry is measured against.
  double peak = 0.0;
  int32_t nans = 0;
  int32_t up = 0;    // +infinity
  int32_t down = 0;  // -infinity

  bool all_finite() const;
  Sums sums() const;
  void count(float v, int32_t step);
  void warm(float v);
  double add(float v);
  void refresh(const Sums& fresh);
  template <typename Rest>
  void remove(float v, Rest&& rest);
};

}  // namespace pavikii
