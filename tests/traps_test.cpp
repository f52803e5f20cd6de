// A host may run with floating-point exceptions unmasked (invalid
// operation, division by zero, overflow): then every one of them traps. The
// one-position form raises them only where its arithmetic does: a = 0,
// non-finite data, results too large. Every other variant, and the exported
// function and the streaming engine, must
// trap on no call where the one-position form does not, and give the same
// bits there.
//
// Runs in a child process, which recovers from each trap with siglongjmp:
// a trap is a failed case, never a dead test run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "band_modes_with.h"
#include "band_stream.h"
#include "corpus.h"
#include "fp_traps.h"
#include "support.h"
#include "variants.h"

using namespace pavik_test;

namespace {

uint32_t value_bits(float v) { return v != v ? 0x7FC00000u : bits(v); }

// Signaling NaN entries, both signs, alone and next to a quiet NaN, early
// and late, in runs longer than a vector block: widening
// one to double raises invalid operation, and no NaN entry may raise
// anything, in any mode.
std::vector<Call> signaling_calls() {
  const float s_nan = std::bit_cast<float>(0x7FA00001u);
  const float minus_s_nan = std::bit_cast<float>(0xFF800001u);
  auto walk = [](size_t count) {
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i)
      v[i] = 100.0f + static_cast<float>(i % 7) - static_cast<float>(i % 3);
    return v;
  };
  std::vector<std::vector<float>> series;
  auto one = walk(300);
  one[1] = s_nan;
  one[150] = minus_s_nan;
  series.push_back(one);
  auto mixed = walk(300);
  mixed[70] = s_nan;
  mixed[71] = std::nanf("");
  mixed[200] = minus_s_nan;
  series.push_back(mixed);
  auto run = walk(400);
  std::fill(run.begin() + 130, run.begin() + 330, s_nan);
  series.push_back(run);
  std::vector<Call> all;
  for (const auto& s : series)
    for (int32_t period : {2, 3, 5, 20, 70})
      for (float k : {0.5f, 1.0f, 2.5f})
        for (int32_t mode = -1; mode <= 12; ++mode)
          all.push_back({s, period, k, mode});
  return all;
}

// The calls: the corpus, a series with zeros (never two in a row) at a
// period where nothing is solvable: the one-position form never divides by
// those zeros, a form that divided everywhere would; a chain of outliers,
// each smaller than the one before, whose leaving calls for fresh sums; and
// the signaling NaN calls, all of which must be quiet (flagged
// `must_be_quiet`).
struct Checked {
  Call call;
  bool must_be_quiet;
};

std::vector<Checked> calls() {
  std::vector<Checked> all;
  for_each_corpus_call([&](const Call& c) { all.push_back({c, false}); });
  const std::vector<float> volume{120, 0, 95, 130, 0, 88, 101, 0, 97, 0, 110};
  for (int32_t mode = 1; mode <= 5; ++mode)
    all.push_back({{volume, 3, 2.0f, mode}, false});
  std::vector<float> chain{100, 101, 102, 101, 100, 5e34f, -7e30f, -2e28f};
  for (int i = 0; i < 200; ++i) chain.push_back(100.0f + (i * 7) % 5);
  for (int32_t period : {5, 20, 70})
    for (int32_t mode = 1; mode <= 11; ++mode)
      all.push_back({{chain, period, 2.0f, mode}, false});
  for (const Call& c : signaling_calls()) {
    // k * k = N - 1 makes a = 0, whose roots are 0 / 0: invalid operation
    // wherever a root is taken, NaN entries or not.
    const bool a_zero =
        c.deviations * c.deviations == static_cast<float>(c.period - 1);
    all.push_back({c, !a_zero});
  }
  return all;
}

// Everything checked in the child; returns the number of failures.
int check_all(std::string& report) {
  prepare_traps();
  const auto all = calls();
  const auto all_variants = variants();
  int quiet_calls = 0, failures = 0;
  auto fail = [&](const std::string& what, const Call& c) {
    if (++failures <= 10)
      report += what + ": period " + std::to_string(c.period) + " k " +
                std::to_string(c.deviations) + " mode " +
                std::to_string(c.mode) + " count " +
                std::to_string(c.series.size()) + "\n";
  };
  // Several modes in one pass: the calls come in runs over every mode of one
  // series, period and k; the modes of a run that are quiet in the
  // one-position form must be quiet together too.
  const Call* group = nullptr;
  std::vector<int32_t> group_modes;
  std::vector<float> group_want, group_got;
  auto check_group = [&] {
    if (group == nullptr || group_modes.empty()) return;
    const Call& c = *group;
    const auto count = static_cast<int32_t>(c.series.size());
    for (const auto& v : all_variants) {
      group_got.assign(group_want.size(), -1.0f);
      if (traps([&] {
            pavikii::band_touch_modes_with(*v.built, c.series.data(), c.period,
                                           c.deviations, group_modes, count,
                                           group_got.data());
          })) {
        fail(v.name + ": band_touch_modes traps", c);
      } else if (!std::equal(group_got.begin(), group_got.end(),
                             group_want.begin(), [](float a, float b) {
                               return value_bits(a) == value_bits(b);
                             })) {
        fail(v.name + ": band_touch_modes differs", c);
      }
    }
  };
  // Buffers are made outside the trapping work, which may be left by a jump.
  for (const Checked& checked : all) {
    const Call& c = checked.call;
    if (group == nullptr || group->series != c.series ||
        group->period != c.period ||
        bits(group->deviations) != bits(c.deviations)) {
      check_group();
      group = &c;
      group_modes.clear();
      group_want.clear();
    }
    const auto count = static_cast<int32_t>(c.series.size());
    std::vector<float> want(c.series.size(), -1.0f), got(want);
    if (traps([&] {
          compute_into(plain, c.series, c.period, c.deviations, c.mode, want);
        })) {
      // The one-position form itself raises here.
      if (checked.must_be_quiet) fail("the one-position form traps", c);
      continue;
    }
    ++quiet_calls;
    group_modes.push_back(c.mode);
    group_want.insert(group_want.end(), want.begin(), want.end());
    auto check = [&](const std::string& name,
                     const std::function<void()>& work) {
      std::fill(got.begin(), got.end(), -1.0f);
      if (traps(work)) {
        fail(name + " traps", c);
        return;
      }
      for (size_t i = 0; i < got.size(); ++i) {
        if (value_bits(got[i]) != value_bits(want[i])) {
          fail(name + " differs", c);
          return;
        }
      }
    };
    for (const auto& v : all_variants) {
      check(v.name, [&] {
        compute_into(v.run, c.series, c.period, c.deviations, c.mode, got);
      });
    }
    check("PavikII", [&] {
      PavikII(c.series.data(), c.period, c.deviations, c.mode, count,
              got.data());
    });
    if (c.mode >= 1 && c.mode <= 11 && c.period >= 2) {
      pavikii::BandStream stream(c.period, c.deviations);
      check("the stream", [&] {
        for (size_t i = 0; i < c.series.size(); ++i)
          got[i] = stream.push(c.series[i], c.mode);
      });
    }
  }
  check_group();
  report += std::to_string(quiet_calls) + " of " + std::to_string(all.size()) +
            " calls raise nothing in the one-position form\n";
  if (quiet_calls < static_cast<int>(all.size()) / 2) {
    report += "too few calls to check\n";
    ++failures;
  }
  return failures;
}

TEST(Traps, NoVariantTrapsWhereTheOnePositionFormDoesNot) {
  if (!prepare_traps())
    GTEST_SKIP() << "this processor cannot trap on floating-point exceptions";
  const char* emulated = std::getenv("PAVIKII_EMULATED");
  if (emulated != nullptr && *emulated != '\0' && *emulated != '0')
    GTEST_SKIP() << "emulators do not deliver floating-point traps";

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    std::string report;
    const int failures = check_all(report);
    (void)!write(pipe_fds[1], report.data(), report.size());
    _exit(failures == 0 ? 0 : 1);
  }
  close(pipe_fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buf, sizeof buf)) > 0;)
    report.append(buf, static_cast<size_t>(got));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::printf("%s", report.c_str());
  ASSERT_TRUE(WIFEXITED(status))
      << "the child died of signal " << WTERMSIG(status) << "\n"
      << report;
  EXPECT_EQ(WEXITSTATUS(status), 0) << report;
}

}  // namespace
