// The arithmetic primitives of the band-touch computation, for every file
// that computes it. Internal: not installed.
//
// Every intermediate value is an IEEE double, each operation rounded on its
// own and performed in the order written. The build forbids contraction into
// fused multiply-add and fast-math for every file that includes this one;
// nothing may be reordered or fused by hand either.
#pragma once

// Before any arithmetic; the build's -ffp-contract=off says the same.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

#include <bit>
#include <cstdint>

#if !defined(__GNUC__) && !defined(__clang__)
#include <cmath>
#endif

// Everything is inlined into the function that runs it: in the Windows DLLs
// the exported function itself, which calls nothing (the 32-bit DLL's
// disassembly test holds it to that).
#if defined(__GNUC__) || defined(__clang__)
#define PAVIKII_INLINE inline __attribute__((always_inline))
#define PAVIKII_LAMBDA_INLINE __attribute__((always_inline))
#else
#define PAVIKII_INLINE __forceinline
#define PAVIKII_LAMBDA_INLINE
#endif
#define PAVIKII_RESTRICT __restrict

namespace pavikii {

#if defined(__GNUC__) || defined(__clang__)
// Built with -fno-math-errno, so the square root is one instruction.
PAVIKII_INLINE double root(double v) { return __builtin_sqrt(v); }
// Quiet comparisons: false for a NaN without raising invalid operation, which
// the ordered comparison operators may raise.
PAVIKII_INLINE bool at_least(double a, double b) {
  return __builtin_isgreaterequal(a, b);
}
PAVIKII_INLINE bool above(double a, double b) {
  return __builtin_isgreater(a, b);
}
#else
PAVIKII_INLINE double root(double v) { return std::sqrt(v); }
PAVIKII_INLINE bool at_least(double a, double b) {
  return std::isgreaterequal(a, b);
}
PAVIKII_INLINE bool above(double a, double b) { return std::isgreater(a, b); }
#endif

// Whether an entry is finite, from its bits: no floating-point operation, so
// no exception flag either.
PAVIKII_INLINE bool is_finite(float v) {
  return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0x7F800000u;
}

// The entry widened to double where it is finite, else 0.0. Widening a
// signaling NaN raises invalid operation, and a compiler may widen an entry
// before the branch that tests it (clang does, unless told to keep
// exceptions strict): the entry is chosen on its bits first, so that what is
// widened is always finite.
PAVIKII_INLINE double widen_finite(float v) {
  const uint32_t b = std::bit_cast<uint32_t>(v);
  const uint32_t keep = uint32_t{0} - static_cast<uint32_t>(is_finite(v));
  return static_cast<double>(std::bit_cast<float>(b & keep));
}

}  // namespace pavikii
