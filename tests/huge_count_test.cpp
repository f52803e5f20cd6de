// Counts up to INT32_MAX: arrays of 8 GB each. The input is read-only
// anonymous memory (every page the shared zero page, so it costs no RAM),
// the output a window of 8 GB whose pages all map the same 64 MB, except
// the last stretch, which is its own; a page that may not be touched lies
// after each array, and the bytes after the last output entry hold a
// sentinel. The call must finish, touch nothing beyond its arrays and leave
// the values of an all-zero series at the end.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "support.h"

using namespace pavik_test;

namespace {

constexpr size_t kAlias = size_t{64} << 20;  // bytes of real output memory

class Mapping {
 public:
  ~Mapping() {
    if (base_ != MAP_FAILED) munmap(base_, size_);
  }
  // Reserves `bytes` and a guard page after them.
  bool reserve(size_t bytes) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    bytes_ = (bytes + page_ - 1) / page_ * page_;
    size_ = bytes_ + page_;
    base_ = mmap(nullptr, size_, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return base_ != MAP_FAILED;
  }
  // Read-only zero pages over the whole array.
  bool zeros() { return mprotect(base_, bytes_, PROT_READ) == 0; }
  // Writable pages that alias one 64 MB buffer, but for the last stretch,
  // which is private, so that what is written at the end can be read back.
  bool aliased() {
    const int fd = memfd_create("pavikii-output", 0);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(kAlias)) != 0) return false;
    auto* at = static_cast<char*>(base_);
    size_t left = bytes_;
    bool ok = true;
    while (ok && left > kAlias) {
      ok = mmap(at, kAlias, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd,
                0) != MAP_FAILED;
      at += kAlias;
      left -= kAlias;
    }
    close(fd);
    return ok &&
           mmap(at, left, PROT_READ | PROT_WRITE,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
  }
  float* floats() const { return static_cast<float*>(base_); }
  // The bytes between the end of `count` floats and the guard page.
  std::pair<unsigned char*, size_t> tail(size_t count) const {
    auto* end = reinterpret_cast<unsigned char*>(floats() + count);
    return {end, bytes_ - count * sizeof(float)};
  }

 private:
  void* base_ = MAP_FAILED;
  size_t size_ = 0, bytes_ = 0, page_ = 0;
};

bool skipped() {
  if (sizeof(void*) < 8) return true;  // 8 GB arrays need 64-bit addresses
  // Under an emulator 2^31 entries would take far too long.
  const char* emulated = std::getenv("PAVIKII_EMULATED");
  return emulated != nullptr && *emulated != '\0' && *emulated != '0';
}

TEST(HugeCount, CountsNearINT32_MAXStayInsideTheirArrays) {
  if (skipped()) GTEST_SKIP() << "needs 64-bit addresses and no emulator";
  struct Case {
    int32_t count;
    int32_t period;
    int32_t mode;
  };
  const int32_t max = std::numeric_limits<int32_t>::max();
  // The last block starts within 63 of INT32_MAX; a period whose warm-up
  // reaches almost to the end.
  const Case cases[] = {{max, 2, 1}, {max - 40, 3, 10}, {max, max - 100, 5}};
  for (const Case& c : cases) {
    const auto count = static_cast<size_t>(c.count);
    Mapping in, out;
    ASSERT_TRUE(in.reserve(count * sizeof(float)) && in.zeros());
    ASSERT_TRUE(out.reserve(count * sizeof(float)) && out.aliased());
    const auto [tail, tail_size] = out.tail(count);
    std::memset(tail, 0xA5, tail_size);

    EXPECT_EQ(
        PavikII(in.floats(), c.period, 2.0f, c.mode, c.count, out.floats()), 0);

    for (size_t b = 0; b < tail_size; ++b)
      ASSERT_EQ(tail[b], 0xA5) << "written past the end, byte " << b;
    // The last entries: what a short all-zero series gives at its end.
    const std::vector<float> zeros(200, 0.0f);
    const float want = c.period < 200 ? run(zeros, c.period, 2.0f, c.mode)[199]
                                      : run({0.0f, 0.0f}, 2, 2.0f, c.mode)[1];
    for (size_t i = count - 100; i < count; ++i)
      ASSERT_EQ(bits(out.floats()[i]), bits(want))
          << "count " << c.count << " period " << c.period << " at " << i;
  }
}

}  // namespace
