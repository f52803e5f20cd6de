// The variant list (band_variants.h): the instantiations of the blocked form
// for each instruction set this build holds.
#include "band_variants.h"

#include "band_blocked.h"
#include "band_multi.h"

namespace pavikii {
namespace {

// The support test of the variant that runs on any processor; it returns true unconditionally, so
// chosen_variant never falls past it.
bool everywhere() { return true; }

void mode_here(const float* series, int32_t n, Window w, const Coefficients& k,
               int32_t mode, int32_t count, float* out) {
  // kBlocked and kLaneTest follow from the flags this file is compiled with, so this variant
  // matches the module's own build.
  run_mode<kBlocked, kLaneTest>(series, n, w, k, mode, count, out);
}

void modes_here(const float* series, int32_t n, Window w, const Coefficients& k,
                const ModeSet& set, int32_t count) {
  run_modes<kLaneTest>(series, n, w, k, set, count);
}

#ifdef PAVIKII_DISPATCH
// These run-time checks are compiled only when PAVIKII_DISPATCH is set, which is on x86-64 builds
// without AVX.
bool has_v3() { return __builtin_cpu_supports("x86-64-v3"); }
bool has_v4() { return __builtin_cpu_supports("x86-64-v4"); }

#define PAVIKII_V3 __attribute__((target("arch=x86-64-v3")))
#define PAVIKII_V4 \
  __attribute__((target("arch=x86-64-v4,prefer-vector-width=256")))

PAVIKII_V3 void mode_v3(const float* series, int32_t n, Window w,
                        const Coefficients& k, int32_t mode, int32_t count,
                        float* out) {
  // Code under the v3 and v4 targets has AVX, so the blocked form and the equal lane test are
  // fixed here rather than taken from the build flags.
  run_mode<true, LaneTest::equal>(series, n, w, k, mode, count, out);
}
PAVIKII_V3 void modes_v3(const float* series, int32_t n, Window w,
                         const Coefficients& k, const ModeSet& set,
                         int32_t count) {
  run_modes<LaneTest::equal>(series, n, w, k, set, count);
}
PAVIKII_V4 void mode_v4(const float* series, int32_t n, Window w,
                        const Coefficients& k, int32_t mode, int32_t count,
                        float* out) {
  run_mode<true, LaneTest::equal>(series, n, w, k, mode, count, out);
}
PAVIKII_V4 void modes_v4(const float* series, int32_t n, Window w,
                         const Coefficients& k, const ModeSet& set,
                         int32_t count) {
  run_modes<LaneTest::equal>(series, n, w, k, set, count);
}

// The order is the preference: chosen_variant takes the first entry whose test passes.
constexpr Variant kVariants[] = {
    {"x86-64-v4", has_v4, mode_v4, modes_v4},
    {"x86-64-v3", has_v3, mode_v3, modes_v3},
    {"x86-64", everywhere, mode_here, modes_here},
};
#else
constexpr Variant kVariants[] = {
    {"as built", everywhere, mode_here, modes_here},
};
#endif

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const Variant> variants() { return kVariants; }

const Variant& chosen_variant() {
  for (const Variant& v : kVariants)
    if (v.supported()) return v;
  // Reached only if no test passes; the last entry's test always passes, so this keeps a return on
  // every path.
  return kVariants[std::size(kVariants) - 1];
}

}  // namespace pavikii
