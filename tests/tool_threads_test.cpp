// pavik on several threads writes what it writes on one, byte for byte:
// rows, messages and exit status, on every fixture file of the project and
// on generated files whose quoted line breaks fall on chunk boundaries.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_support.h"

namespace pavik_test {
namespace {

// The runs compared: every row, --last, grouped when there is a symbol.
std::vector<std::vector<std::string>> option_sets(const std::string& header) {
  std::vector<std::vector<std::string>> sets{{}, {"--last"}};
  if (header.find("symbol") != std::string::npos)
    sets.push_back({"-g", "symbol", "-m", "upper,lower,upper-pct,lower-pct"});
  return sets;
}

class ToolThreads : public Tool {
 protected:
  // Runs pavik on `path` with `options` on 1 and on `threads` threads and
  // expects the same output file (or none), message and status. The output
  // goes to a file, written whole or not at all: how much of it a pipe gets
  // before an error depends on timing with any number of threads.
  void expect_same(const fs::path& path, std::vector<std::string> options,
                   int threads = 4) {
    const auto run = [&](int n, const fs::path& out) {
      auto args = options;
      args.insert(args.begin(), path.string());
      args.insert(args.end(),
                  {"--threads", std::to_string(n), "-o", out.string()});
      Result r = pavik(args);
      r.out += "\n--- file ---\n" +
               (fs::exists(out) ? slurp(out) : std::string("(none)"));
      return r;
    };
    const Result a = run(1, dir_ / "one.out"), b = run(threads, dir_ / "n.out");
    fs::remove(dir_ / "one.out"), fs::remove(dir_ / "n.out");
    const std::string what = path.filename().string() + " " +
                             std::to_string(options.size()) + " options, " +
                             std::to_string(threads) + " threads";
    EXPECT_EQ(a.status, b.status) << what;
    EXPECT_TRUE(a.out == b.out) << what << ": outputs differ";
    EXPECT_EQ(a.err, b.err) << what;
  }
};

TEST_F(ToolThreads, EveryFixtureFileReadsAsOnOneThread) {
  const fs::path tests = fs::path(PAVIK_EXAMPLES).parent_path() / "tests";
  size_t files = 0;
  for (const fs::path& folder :
       {fs::path(PAVIK_EXAMPLES), tests / "input-rules", tests / "fuzz/corpus"})
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string ext = e.path().extension();
      if (ext != ".csv") continue;
      ++files;
      const std::string text = slurp(e.path());
      for (const auto& options : option_sets(text.substr(0, text.find('\n'))))
        expect_same(e.path(), options);
    }
  EXPECT_GT(files, 30u);
}

// A long-format file of `rows` rows whose notes hold quoted line breaks
// (LF, CRLF, doubled quotes, commas) in most rows and one note longer than
// the largest chunk, so that chunks guessed to start after a line break
// often start inside a quoted field.
// The header and each row, line ends included.
std::vector<std::string> quoted_breaks_rows(size_t rows) {
  std::vector<std::string> csv{"date,symbol,close,note\r\n"};
  uint64_t state = 11;
  for (size_t i = 0; i < rows; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const unsigned r = static_cast<unsigned>(state >> 33);
    std::string note;
    switch (r % 5) {
      case 0: note = "plain"; break;
      case 1: note = "\"one\nline break\""; break;
      case 2: note = "\"a, \"\"quoted\"\"\r\nnote\n\""; break;
      case 3: note = "\"\n2020-01-01,X,1.5,\n\""; break;  // looks like a row
      default: note = ""; break;
    }
    if (i == rows / 3) note = "\"" + std::string(70000, '\n') + "\"";
    csv.push_back(std::to_string(20200000 + i) + ",S" + std::to_string(r % 17) +
                  "," + std::to_string(100 + r % 5000 / 100) + "." +
                  std::to_string(r % 100) + "," + note +
                  (i % 2 ? "\r\n" : "\n"));
  }
  return csv;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& r : rows) text += r;
  return text;
}

TEST_F(ToolThreads, QuotedLineBreaksAcrossChunksReadAsOnOneThread) {
  std::vector<std::string> rows = quoted_breaks_rows(150'000);
  const std::string csv = joined(rows);
  ASSERT_GT(csv.size(), size_t{4} << 20);
  const fs::path data = file("breaks.csv", csv);
  for (const int threads : {2, 3, 8}) {
    expect_same(data, {"-g", "symbol"}, threads);
    expect_same(data, {"-g", "symbol", "--last"}, threads);
  }
  // A bad value, and a row with a field too many, deep in the file: the
  // same message, line and rows before it.
  const long cut = static_cast<long>(rows.size() * 3 / 4);
  const std::string before = joined({rows.begin(), rows.begin() + cut});
  const size_t line =
      1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  for (const std::string bad : {"20209999,S1,1.x,\n", "20209999,S1,1.5,,\n"}) {
    rows.insert(rows.begin() + cut, bad);
    const fs::path broken = file("broken.csv", joined(rows));
    rows.erase(rows.begin() + cut);
    expect_same(broken, {"-g", "symbol"});
    const Result r = pavik({broken, "-g", "symbol", "--threads", "8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("broken.csv:" + std::to_string(line) + ":"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(ToolThreads, ThreadCountIsChecked) {
  const fs::path data = file("a.csv", "close\n1\n2\n");
  for (const char* bad : {"0", "-1", "two", "1025"}) {
    const Result r = pavik({data, "--threads", bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--threads"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace pavik_test
