// Several series of equal length in one pass, their chains side by side in
// vector lanes (band_touch_lanes), in every variant this processor runs,
// against band_touch_modes on each series alone, bit for bit: hostile entries
// in one lane only, every mode, periods around the block length, lengths
// around the warm-up and the block, group sizes around the lane count.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "band_lanes.h"
#include "band_modes.h"
#include "band_modes_with.h"
#include "support.h"
#include "variants.h"

using namespace pavik_test;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// What the caller's arrays hold before a call: left alone where nothing is
// stored (modes 12 and beyond).
constexpr float kFill = -7.0f;

// An entry put into one series of a group: at `at` of series `lane`.
struct Spike {
  int32_t lane;
  int32_t at;
  float value;
};

struct Case {
  std::string name;
  int32_t period;
  int32_t count;
  int32_t series;  // in the group
  std::vector<int32_t> modes;
  std::vector<Spike> spikes;
  float deviations = 2.0f;
};

// Random walks at different levels, one per series, with the case's spikes.
std::vector<std::vector<float>> make_group(const Case& c, Rng& rng) {
  std::vector<std::vector<float>> group;
  for (int32_t g = 0; g < c.series; ++g)
    group.push_back(random_walk(rng, c.count, 10.0 + 37.0 * g, 0.01));
  for (const Spike& s : c.spikes)
    group[static_cast<size_t>(s.lane)][static_cast<size_t>(s.at)] = s.value;
  return group;
}

// Every series of the case in one lanes call by `variant`, and each alone
// through band_touch_modes with the same variant: the same bits everywhere,
// warm-up markers and untouched entries included.
void expect_lanes_match(const pavikii::Variant& variant, const Case& c) {
  Rng rng(0x1A4E5u + static_cast<uint64_t>(c.period) * 131 +
          static_cast<uint64_t>(c.count));
  const auto group = make_group(c, rng);
  const size_t width = c.modes.size() * static_cast<size_t>(c.count);
  std::vector<std::vector<float>> got(group.size(),
                                      std::vector<float>(width, kFill));
  std::vector<const float*> in;
  std::vector<float*> out;
  for (size_t g = 0; g < group.size(); ++g) {
    in.push_back(group[g].data());
    out.push_back(got[g].data());
  }
  pavikii::band_touch_lanes_with(variant, in, c.period, c.deviations, c.modes,
                                 c.count, out);
  for (size_t g = 0; g < group.size(); ++g) {
    std::vector<float> want(width, kFill);
    pavikii::band_touch_modes_with(variant, group[g].data(), c.period,
                                   c.deviations, c.modes, c.count, want.data());
    for (size_t i = 0; i < width; ++i) {
      const size_t count = static_cast<size_t>(c.count);
      ASSERT_EQ(bits(got[g][i]), bits(want[i]))
          << variant.name << ", " << c.name << ": series " << g << " mode "
          << c.modes[i / count] << " at " << i % count;
    }
  }
}

std::vector<int32_t> every_mode() {
  std::vector<int32_t> modes;
  for (int32_t m = PAVIKII_UPPER_TOUCH_VALUE;
       m <= PAVIKII_WINDOW_SUM_OF_SQUARES; ++m)
    modes.push_back(m);
  return modes;
}

const std::vector<int32_t> kTouch{PAVIKII_UPPER_TOUCH_VALUE,
                                  PAVIKII_LOWER_TOUCH_VALUE};

std::vector<Case> cases() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Case> v{
      {"random walks", 20, 1000, 8, kTouch, {}},
      {"two groups and five alone", 20, 700, 21, kTouch, {}},
      {"fewer series than lanes", 20, 300, 5, kTouch, {}},
      {"every mode at once", 20, 1000, 9, every_mode(), {}},
      {"several modes, repeats, 0 and beyond",
       14,
       600,
       8,
       {4, 0, 12, 1, 4, 7, -3},
       {}},
      // The outlier re-summing: an outsized entry leaves one window.
      {"outsized entry in one lane",
       20,
       1000,
       8,
       every_mode(),
       {{3, 400, 1e15f}}},
      {"outsized entries in two lanes, one block apart",
       65,
       1000,
       16,
       kTouch,
       {{0, 130, -3e14f}, {15, 194, 2e13f}}},
      {"NaN in one lane", 20, 1000, 8, every_mode(), {{5, 300, nan}}},
      {"+inf in one lane", 20, 1000, 8, every_mode(), {{0, 64, kInf}}},
      {"-inf and +inf in one lane",
       30,
       1000,
       8,
       every_mode(),
       {{7, 100, -kInf}, {7, 110, kInf}}},
      {"non-finite in the warm-up",
       64,
       500,
       8,
       kTouch,
       {{2, 10, nan}, {6, 61, kInf}}},
      {"non-finite at the last position", 20, 1000, 8, kTouch, {{1, 999, nan}}},
      {"period 2", 2, 1000, 8, every_mode(), {{4, 500, 1e15f}}},
      {"period 3", 3, 1000, 8, every_mode(), {{4, 500, nan}}},
      {"period 64", 64, 1000, 8, kTouch, {{2, 640, 1e15f}}},
      {"period 65", 65, 1000, 8, kTouch, {{2, 641, kInf}}},
      {"period 300", 300, 2000, 8, every_mode(), {{6, 1500, 4e14f}}},
      {"a length of whole blocks", 20, 18 + 3 * 64, 8, kTouch, {}},
      {"one block and one position", 20, 18 + 64 + 1, 8, kTouch, {}},
      {"shorter than a block after the warm-up", 20, 18 + 63, 8, kTouch, {}},
      {"one position past the warm-up", 20, 19, 8, every_mode(), {}},
      {"only the warm-up", 20, 18, 8, kTouch, {}},
      {"shorter than the period", 300, 100, 8, kTouch, {}},
      {"length 1", 20, 1, 8, kTouch, {}},
      {"length 0", 20, 0, 8, kTouch, {}},
      {"period below 2", 1, 100, 8, kTouch, {}},
      {"classic bands go series by series", 20, 500, 8, {101, 1, 104}, {}},
      {"deviations beyond the solvable", 20, 500, 8, every_mode(), {}, 9.0f},
  };
  return v;
}

TEST(Lanes, EverySeriesGetsItsOwnBitsInEveryVariant) {
  for (const auto& v : variants())
    for (const Case& c : cases()) {
      expect_lanes_match(*v.built, c);
      if (HasFatalFailure()) return;
    }
}

TEST(Lanes, TheChosenVariantGivesTheSameBits) {
  // band_touch_lanes, as the engine calls it, against band_touch_modes.
  const Case c{
      "every mode", 20,
      900,          12,
      every_mode(), {{9, 444, std::numeric_limits<float>::quiet_NaN()}}};
  Rng rng(0xFEED);
  const auto group = make_group(c, rng);
  std::vector<const float*> in;
  std::vector<std::vector<float>> got(group.size());
  std::vector<float*> out;
  for (size_t g = 0; g < group.size(); ++g) {
    in.push_back(group[g].data());
    got[g].assign(c.modes.size() * group[g].size(), kFill);
    out.push_back(got[g].data());
  }
  pavikii::band_touch_lanes(in, c.period, c.deviations, c.modes, c.count, out);
  for (size_t g = 0; g < group.size(); ++g) {
    std::vector<float> want(got[g].size(), kFill);
    pavikii::band_touch_modes(group[g].data(), c.period, c.deviations, c.modes,
                              c.count, want.data());
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(bits(got[g][i]), bits(want[i]))
          << "series " << g << " at " << i;
  }
}

}  // namespace
