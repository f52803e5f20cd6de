// The instruction-set variants of the computation this build holds: the one
// list that the exported function's dispatch and band_touch_modes choose
// from, and that the tests run one by one. Internal: not installed.
//
// Every variant gives the same bits (vector square root and division are
// correctly rounded, and none contracts into fused multiply-add), so only
// speed differs.
#pragma once

#include <cstdint>
#include <span>

#include "band_blocked.h"
#include "band_state.h"

namespace pavikii {

struct ModeSet;

// WebAssembly without its vector instructions gains nothing from the blocked
// form, which only adds code (the .wasm is kept small for web pages).
#if defined(__wasm__) && !defined(__wasm_simd128__)
inline constexpr bool kBlocked = false;
#else
inline constexpr bool kBlocked = true;
#endif

// The lane test that vectorizes on the instruction set the module is
// compiled for (see LaneTest): the integer one for SSE2.
#if defined(__AVX__) || defined(__aarch64__)
inline constexpr LaneTest kLaneTest = LaneTest::equal;
#else
inline constexpr LaneTest kLaneTest = LaneTest::bits;
#endif

// On x86-64 Linux with g++ the processor's vector instructions are chosen at
// run time. With AVX-512, 256-bit vectors: 512-bit ones lower some
// processors' clock for the whole program and gain nothing here, where the
// running sums' chain and the divider set the pace. (Built for more than the
// x86-64 baseline, as with -march=native, the one variant already is that
// build.)
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    defined(__ELF__) && !defined(__AVX__)
#define PAVIKII_DISPATCH 1
#endif

struct Variant {
  const char* name;
  // Whether this processor runs it.
  bool (*supported)();
  // Positions N - 2 .. count - 1 of a call in one mode, from the window
  // after the warm-up (the warm-up and the checks are the caller's).
  void (*run_mode)(const float* series, int32_t n, Window w,
                   const Coefficients& k, int32_t mode, int32_t count,
                   float* out);
  // The same for several modes at once.
  void (*run_modes)(const float* series, int32_t n, Window w,
                    const Coefficients& k, const ModeSet& set, int32_t count);
};

// Every variant built, the preferred first; the last runs everywhere.
std::span<const Variant> variants();

// The first variant this processor runs.
const Variant& chosen_variant();

}  // namespace pavikii
