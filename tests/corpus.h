// A fixed corpus of calls: random walks at several magnitudes, with and
// without outliers, non-finite entries and markers, over a grid of periods,
// deviations and every mode. The same calls, in the same order, everywhere.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support.h"

namespace pavik_test {

struct Call {
  std::vector<float> series;
  int32_t period;
  float deviations;
  int32_t mode;
};

template <typename Visit>
void for_each_corpus_call(Visit&& visit) {
  Rng rng(20261214);
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::vector<float>> series;
  for (double level : {100.0, 0.001, 3e7}) {
    series.push_back(random_walk(rng, 240, level, 0.02));
  }
  auto spiky = random_walk(rng, 240, 50.0, 0.01);
  spiky[30] = 1e12f;
  spiky[90] = inf;
  spiky[91] = -inf;
  spiky[150] = std::nanf("");
  spiky[200] = NO_VALUE;
  series.push_back(spiky);
  std::vector<float> flat(60, 42.5f);
  series.push_back(flat);
  series.push_back({10, 11, 12, 11, 13});
  series.push_back({0.1f, 0.1f, 11.0f});

  const int32_t periods[] = {-1, 1, 2, 3, 4, 5, 20, 57, 200};
  const float deviations[] = {0.0f, 0.5f, 1.0f, 2.0f, -2.5f, 4.0f, 14.2f};
  for (const auto& s : series)
    for (int32_t p : periods)
      for (float k : deviations)
        for (int32_t mode = -1; mode <= 12; ++mode) visit(Call{s, p, k, mode});
}

}  // namespace pavik_test
