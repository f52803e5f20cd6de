// Writes the calls of the test corpus and a few more, with the results of
// this (native) build, to a file the Windows host test replays bit for bit.
// With a second file name (Linux), also the numbers of the cases on which the
// one-position form raises no floating-point exception, one per line: a host
// that unmasks exceptions may make those calls without a trap.
//
// Format, little-endian: "PVKV", uint32 version (1), uint32 case count; then
// per case int32 period, uint32 deviations bits, int32 mode, int32 count,
// int32 result, uint32 fill bits, float series[count], float out[count]
// (out as the call left it, after filling it with `fill`).
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "corpus.h"
#include "support.h"
#if defined(__linux__) && defined(__GLIBC__)
#include "fp_traps.h"
#include "variants.h"
#define PAVIKII_QUIET_CASES 1
#endif

using namespace pavik_test;

namespace {

constexpr float kFill = -1.0f;

void put(std::vector<char>& buf, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  buf.insert(buf.end(), p, p + size);
}
void put32(std::vector<char>& buf, uint32_t v) {
  const unsigned char b[4] = {
      static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
      static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  put(buf, b, 4);
}

// Cases on which the one-position form raises nothing, when asked for.
std::vector<uint32_t>* g_quiet = nullptr;

void note_if_quiet(uint32_t index, const Call& c) {
#ifdef PAVIKII_QUIET_CASES
  if (g_quiet == nullptr) return;
  std::vector<float> out(c.series.size());
  if (!traps([&] {
        compute_into(plain, c.series, c.period, c.deviations, c.mode, out);
      }))
    g_quiet->push_back(index);
#else
  (void)index, (void)c;
#endif
}

void add(std::vector<char>& buf, uint32_t& cases, const Call& c) {
  std::vector<float> out(c.series.size(), kFill);
  const auto count = static_cast<int32_t>(c.series.size());
  const int32_t result = PavikII(c.series.data(), c.period, c.deviations,
                                 c.mode, count, out.data());
  put32(buf, static_cast<uint32_t>(c.period));
  put32(buf, bits(c.deviations));
  put32(buf, static_cast<uint32_t>(c.mode));
  put32(buf, static_cast<uint32_t>(count));
  put32(buf, static_cast<uint32_t>(result));
  put32(buf, bits(kFill));
  for (float v : c.series) put32(buf, bits(v));
  for (float v : out) put32(buf, bits(v));
  note_if_quiet(cases, c);
  ++cases;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-FILE [QUIET-CASES-FILE]\n", argv[0]);
    return 2;
  }
  std::vector<uint32_t> quiet;
  if (argc == 3) {
#ifdef PAVIKII_QUIET_CASES
    if (!prepare_traps()) {
      std::fprintf(stderr, "%s: this processor cannot trap\n", argv[0]);
      return 1;
    }
    g_quiet = &quiet;
#else
    std::fprintf(stderr, "%s: quiet cases need Linux with glibc\n", argv[0]);
    return 2;
#endif
  }
  std::vector<char> body;
  uint32_t cases = 0;
  for_each_corpus_call([&](const Call& c) { add(body, cases, c); });

  // Periods whose (N - 1)^2 leaves 32 bits, and the outlier examples.
  Rng rng(46342);
  const auto long_walk = random_walk(rng, 50040, 100.0, 0.01);
  for (int32_t mode : {1, 2, 5, 6, 7, 10})
    add(body, cases, Call{long_walk, 50000, 1.0f, mode});
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> markers{NO_VALUE, NO_VALUE, NO_VALUE};
  for (int r = 0; r < 5; ++r) markers.insert(markers.end(), {100, 101, 102});
  for (int32_t mode = 1; mode <= 11; ++mode) {
    add(body, cases,
        Call{{50, 51, 52, 1e12f, 53, 54, 55, 56, 57, 58}, 3, 1.0f, mode});
    add(body, cases, Call{{10, 11, 12, inf, 11, 13}, 3, 1.0f, mode});
    add(body, cases, Call{markers, 5, 1.0f, mode});
  }

  std::vector<char> file;
  put(file, "PVKV", 4);
  put32(file, 1);
  put32(file, cases);
  file.insert(file.end(), body.begin(), body.end());
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr ||
      std::fwrite(file.data(), 1, file.size(), f) != file.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  std::printf("wrote %u cases to %s\n", cases, argv[1]);
  if (argc == 3) {
    std::FILE* q = std::fopen(argv[2], "w");
    bool ok = q != nullptr;
    for (size_t i = 0; ok && i < quiet.size(); ++i)
      ok = std::fprintf(q, "%u\n", quiet[i]) > 0;
    if (q == nullptr || std::fclose(q) != 0 || !ok) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
      return 1;
    }
    std::printf("wrote %zu quiet cases to %s\n", quiet.size(), argv[2]);
  }
  return 0;
}
