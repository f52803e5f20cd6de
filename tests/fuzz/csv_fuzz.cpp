// A fuzz target for pavik's CSV reader and number reader.
//
// Each input is read three times: in blocks of sizes drawn from its first
// byte, in one block, and by three threads in chunks of a few bytes. All
// readings must agree row for row and end with the same message (neither
// block nor chunk boundaries change anything); a number the threads parsed
// is the one read from its cell; every row handed out has
// the header's number of fields; lines only go forward; a cell read as a
// number is the float that strtof rounds it to; and a cell shown in a
// message is printable text.
//
// Built with -fsanitize=fuzzer it is a libFuzzer target. Built with
// PAVIK_FUZZ_REPLAY it is a plain program that replays the files named on
// its command line and then a fixed-seed series of inputs made from them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "csv_reader.h"
#include "messages.h"
#include "numbers.h"
#include "text_checks.h"
#include "worker_pool.h"

namespace {

// Bytes in memory, handed out in blocks of sizes chosen by `seed` (one
// block when 0).
class MemorySource : public pavik::TextSource {
 public:
  MemorySource(std::string_view bytes, uint32_t seed)
      : bytes_(bytes), state_(seed) {}
  const std::string& name() const override { return name_; }
  bool ready() const override { return true; }
  std::string_view next() override {
    size_t size = bytes_.size();
    if (state_ != 0) {
      state_ = state_ * 1103515245u + 12345u;
      size = std::min<size_t>(size, 1 + (state_ >> 16) % 7);
    }
    const std::string_view block = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return block;
  }

 private:
  std::string name_ = "in";
  std::string_view bytes_;
  uint32_t state_;
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// A cell that parse_float takes must be the float strtof rounds it to.
void check_number(std::string_view cell) {
  const char* why = nullptr;
  const auto value = pavik::parse_float(cell, &why);
  if (!value) {
    if (why == nullptr) fail("a refused number without a reason");
    return;
  }
  const std::string text(cell);
  char* end = nullptr;
  const float expected = std::strtof(text.c_str(), &end);
  if (std::isnan(expected) != std::isnan(*value))
    fail("a number read otherwise than strtof reads it");
  if (!std::isnan(expected) && std::memcmp(&expected, &*value, 4) != 0)
    fail("a number rounded otherwise than strtof rounds it");
}

// The reading of `bytes` as text: every row's line, raw text and cells,
// and the message it ended with.
std::string read_all(std::string_view bytes, uint32_t seed,
                     size_t threads = 1) {
  MemorySource source(bytes, seed);
  static pavik::WorkerPool pool(2);
  pavik::CsvReader csv(source, nullptr, nullptr,
                       pavik::ScanThreads{threads, {}, 8, &pool});
  std::string log;
  try {
    csv.read_header();
    if (threads > 1) csv.parse_values_of(0);
    const size_t fields = csv.names().size();
    if (fields == 0 || fields > pavik::kMaxFields) fail("header width");
    for (const auto& name : csv.names()) log += name + '\x1F';
    int64_t line = 0;
    while (pavik::Row* row = csv.next()) {
      if (row->size() != fields) fail("a row without the header's width");
      if (row->line() <= line) fail("lines going back");
      if (row->raw().size() > pavik::kMaxRowBytes) fail("a row too long");
      line = row->line();
      log += '\x1E' + std::to_string(line) + ':' + std::string(row->raw());
      if (const auto parsed = row->value()) {
        const char* why = nullptr;
        const auto value = pavik::parse_float(row->text(0), &why);
        if (!value || std::memcmp(&*value, &*parsed, 4) != 0)
          fail("a number the threads parsed otherwise");
      }
      for (size_t i = 0; i < fields; ++i) {
        const std::string_view cell = row->text(i);
        if (cell.size() > pavik::kMaxFieldBytes) fail("a field too long");
        log += '\x1F';
        log += cell;
        check_number(cell);
        if (!pavik_test::printable_utf8(pavik::shown(cell)))
          fail("a cell shown as binary");
      }
    }
  } catch (const pavik::DataError& e) {
    log += '\x1D';
    log += e.what();
  }
  return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1,
                               size - 1);
  const uint32_t seed = data[0] | 0x100u;  // never 0: small blocks
  const std::string one_block = read_all(bytes, 0);
  if (read_all(bytes, seed) != one_block)
    fail("block boundaries change the reading");
  if (read_all(bytes, seed, 3) != one_block)
    fail("reading on threads changes the reading");
  return 0;
}

#ifdef PAVIK_FUZZ_REPLAY
#include <fstream>
#include <iterator>
#include <random>

// Replays each file named, then `PAVIK_FUZZ_RUNS` (default 200000) inputs
// made from them with a fixed seed: bytes changed, inserted, removed, and
// pieces of CSV spliced in.
int main(int argc, char** argv) {
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in),
                        std::istreambuf_iterator<char>());
  }
  if (corpus.empty()) corpus.emplace_back("close\n1\n");
  const auto run = [](const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()),
                           s.size());
  };
  for (const auto& c : corpus) run(c);
  const char* env = std::getenv("PAVIK_FUZZ_RUNS");
  const long runs = env ? std::atol(env) : 200000;
  std::mt19937 rng(1);
  static const char* const kPieces[] = {
      ",",  "\"",  "\"\"", "\n",       "\r",   "\r\n", "\xEF\xBB\xBF",
      "+",  "-",   ".",    "e",        "1",    "0",    " ",
      "\t", "inf", "nan",  "\xC3\xA9", "\xFF", "\0"};
  for (long r = 0; r < runs; ++r) {
    std::string s = corpus[rng() % corpus.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 4) {
        case 0:
          if (at < s.size()) s[at] = static_cast<char>(rng());
          break;
        case 1:
          if (at < s.size()) s.erase(at, 1 + rng() % 4);
          break;
        default: {
          const char* piece = kPieces[rng() % std::size(kPieces)];
          s.insert(at, piece, std::max<size_t>(1, std::strlen(piece)));
        }
      }
    }
    run(s);
  }
  std::printf("%zu files and %ld made inputs replayed\n", corpus.size(), runs);
  return 0;
}
#endif
