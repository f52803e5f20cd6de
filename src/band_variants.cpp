// The variant list (band_variants.h): the instantiations of the blocked form
// for each instruction set this build holds.
#include "band_variants.h"

#include "band_blocked.h"
#include "band_lane_chain.h"
#include "band_multi.h"

namespace pavikii {
namespace {

bool everywhere() { return true; }

void mode_here(const float* series, int32_t n, Window w, const Coefficients& k,
               int32_t mode, int32_t count, float* out) {
  run_mode<kBlocked, kLaneTest>(series, n, w, k, mode, count, out);
}

void modes_here(const float* series, int32_t n, Window w, const Coefficients& k,
                const ModeSet& set, int32_t count) {
  run_modes<kLaneTest>(series, n, w, k, set, count);
}

using Lanes = void (*)(const float* const*, int32_t, Window*,
                       const Coefficients&, const ModeSet*, int32_t);

// The lanes form where it is built: with the GNU vector extensions, and
// where the blocked form is (a template, so that it is compiled only there).
#if defined(__GNUC__) || defined(__clang__)
#define PAVIKII_NOINLINE __attribute__((noinline))

template <LaneTest T>
PAVIKII_NOINLINE void lane_outputs_here(const float* series,
                                        const Coefficients& k,
                                        const ModeSet& set, int32_t at,
                                        const double* s, const double* q) {
  lane_outputs<T>(series, k, set, at, s, q);
}

template <LaneTest T>
void lanes_here(const float* const* series, int32_t n, Window* w,
                const Coefficients& k, const ModeSet* sets, int32_t count) {
  LaneScratch scratch;
  run_lanes<T>(series, n, w, k, sets, count, scratch, lane_outputs_here<T>);
}

template <bool Built>
constexpr Lanes lanes_of_build() {
  if constexpr (Built) {
    return lanes_here<kLaneTest>;
  } else {
    return nullptr;
  }
}
constexpr Lanes kLanesHere = lanes_of_build<kBlocked>();
#else
constexpr Lanes kLanesHere = nullptr;
#endif

#ifdef PAVIKII_DISPATCH
bool has_v3() { return __builtin_cpu_supports("x86-64-v3"); }
bool has_v4() { return __builtin_cpu_supports("x86-64-v4"); }

#define PAVIKII_V3 __attribute__((target("arch=x86-64-v3")))
#define PAVIKII_V4 \
  __attribute__((target("arch=x86-64-v4,prefer-vector-width=256")))

PAVIKII_V3 void mode_v3(const float* series, int32_t n, Window w,
                        const Coefficients& k, int32_t mode, int32_t count,
                        float* out) {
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

PAVIKII_V3 PAVIKII_NOINLINE void lane_outputs_v3(const float* series,
                                                 const Coefficients& k,
                                                 const ModeSet& set, int32_t at,
                                                 const double* s,
                                                 const double* q) {
  lane_outputs<LaneTest::equal>(series, k, set, at, s, q);
}
PAVIKII_V3 void lanes_v3(const float* const* series, int32_t n, Window* w,
                         const Coefficients& k, const ModeSet* sets,
                         int32_t count) {
  LaneScratch scratch;
  run_lanes<LaneTest::equal>(series, n, w, k, sets, count, scratch,
                             lane_outputs_v3);
}
PAVIKII_V4 PAVIKII_NOINLINE void lane_outputs_v4(const float* series,
                                                 const Coefficients& k,
                                                 const ModeSet& set, int32_t at,
                                                 const double* s,
                                                 const double* q) {
  lane_outputs<LaneTest::equal>(series, k, set, at, s, q);
}
PAVIKII_V4 void lanes_v4(const float* const* series, int32_t n, Window* w,
                         const Coefficients& k, const ModeSet* sets,
                         int32_t count) {
  LaneScratch scratch;
  run_lanes<LaneTest::equal>(series, n, w, k, sets, count, scratch,
                             lane_outputs_v4);
}

constexpr Variant kVariants[] = {
    {"x86-64-v4", has_v4, mode_v4, modes_v4, lanes_v4},
    {"x86-64-v3", has_v3, mode_v3, modes_v3, lanes_v3},
    {"x86-64", everywhere, mode_here, modes_here, kLanesHere},
};
#else
constexpr Variant kVariants[] = {
    {"as built", everywhere, mode_here, modes_here, kLanesHere},
};
#endif

}  // namespace

std::span<const Variant> variants() { return kVariants; }

const Variant& chosen_variant() {
  for (const Variant& v : kVariants)
    if (v.supported()) return v;
  return kVariants[std::size(kVariants) - 1];
}

}  // namespace pavikii
