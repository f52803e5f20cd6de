// What the function promises beyond its values: it stays inside its arrays,
// keeps no state, and gives the same bits in every build.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corpus.h"
#include "support.h"

using namespace pavik_test;

namespace {

TEST(Bounds, EntriesOutsideTheArraysAreNeverTouched) {
  constexpr size_t kGuard = 64;
  const float guard = -777.0f;
  Rng rng(11);
  const auto walk = random_walk(rng, 100, 10.0, 0.05);
  const int32_t periods[] = {-3, 1, 2, 3, 20, 101, 102, 200, 46342, 1 << 30};
  for (int32_t count : {0, 1, 2, 50, 100}) {
    for (int32_t period : periods) {
      for (int32_t mode : {-1, 1, 3, 5, 6, 10, 11, 12}) {
        std::vector<float> in(kGuard * 2 + 100, guard);
        std::vector<float> out(kGuard * 2 + 100, guard);
        std::copy(walk.begin(), walk.end(), in.begin() + kGuard);
        // The input's guards hold outliers: reading one would show.
        for (size_t g = 0; g < kGuard; ++g)
          in[g] = in[in.size() - 1 - g] = 1e30f;
        PavikII(in.data() + kGuard, period, 1.5f, mode, count,
                out.data() + kGuard);
        for (size_t g = 0; g < kGuard; ++g) {
          ASSERT_EQ(out[g], guard);
          ASSERT_EQ(out[kGuard + static_cast<size_t>(count) + g], guard)
              << "count " << count << " period " << period << " mode " << mode;
        }
      }
    }
  }
}

TEST(Bounds, ValuesDoNotDependOnWhatLiesBeyondTheSeries) {
  // The same window inside a longer array and alone gives the same bits.
  Rng rng(12);
  const auto walk = random_walk(rng, 80, 10.0, 0.05);
  const std::vector<float> alone(walk.begin(), walk.begin() + 40);
  for (int32_t mode : {1, 2, 6, 11}) {
    const auto full = run(walk, 9, 1.3f, mode);
    const auto part = run(alone, 9, 1.3f, mode);
    for (size_t i = 0; i < alone.size(); ++i)
      ASSERT_EQ(bits(full[i]), bits(part[i]));
  }
}

TEST(Threads, ConcurrentCallsGiveTheSingleThreadResults) {
  Rng rng(13);
  const auto series = random_walk(rng, 20000, 100.0, 0.01);
  const int32_t modes[] = {1, 2, 3, 4, 5, 6, 10, 11};
  std::vector<std::vector<float>> expected;
  for (int32_t m : modes) expected.push_back(run(series, 20, 2.0f, m));

  constexpr int kThreads = 8;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t) {
    pool.emplace_back([&, t] {
      std::vector<float> out(series.size());
      for (int rep = 0; rep < 20; ++rep) {
        const size_t which = static_cast<size_t>(t + rep) % std::size(modes);
        PavikII(series.data(), 20, 2.0f, modes[which],
                static_cast<int32_t>(series.size()), out.data());
        for (size_t i = 0; i < out.size(); ++i)
          if (bits(out[i]) != bits(expected[which][i]))
            ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& th : pool) th.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << t;
}

// FNV-1a over the bits of every output of the corpus. The value was recorded
// from a build with g++ and one with clang (both agree) and must hold in every
// configuration: optimisation level, -march=native, sanitizers. A fused
// multiply-add or a wider intermediate anywhere changes it.
TEST(Bits, CorpusDigestIsTheSameInEveryBuild) {
  uint64_t digest = 0xCBF29CE484222325ull;
  auto mix = [&](uint32_t v) {
    for (int byte = 0; byte < 4; ++byte) {
      digest ^= (v >> (8 * byte)) & 0xFFu;
      digest *= 0x100000001B3ull;
    }
  };
  int64_t calls = 0;
  for_each_corpus_call([&](const Call& c) {
    const auto out = run(c.series, c.period, c.deviations, c.mode, -1.0f);
    for (float v : out) {
      // NaN sign and payload are left open: count every NaN alike.
      mix(v != v ? 0x7FC00000u : bits(v));
    }
    ++calls;
  });
  EXPECT_GT(calls, 5000);
  EXPECT_EQ(digest, 0xA26AFFC3F2508910ull) << std::hex << digest;
}

}  // namespace
