// pavik against hostile input, run as a process: rows of any width within
// bounded memory, every compressed framing the usual tools write, names at
// the file system's limit, signs the number reader must refuse, and
// messages that never carry binary.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "text_checks.h"
#include "tool_support.h"

using namespace pavik_test;

namespace {

int sh(const std::string& command) { return std::system(command.c_str()); }

// The CRC-32 of gzip (and zlib), bit by bit.
uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & -(crc & 1u));
  }
  return ~crc;
}

std::string le16(unsigned v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}

// `gzip -n` output given a header with every optional field: an extra
// field, a name, a comment and the header's own CRC.
std::string with_full_gzip_header(const std::string& gz) {
  std::string h = gz.substr(0, 10);
  h[3] = 0x02 | 0x04 | 0x08 | 0x10;  // FHCRC, FEXTRA, FNAME, FCOMMENT
  const std::string extra = "AB" + le16(5) + "hello";
  h += le16(static_cast<unsigned>(extra.size())) + extra;
  h += std::string("prices.csv") + '\0';
  h += std::string("a comment \xC3\xA9") + '\0';
  h += le16(crc32(h) & 0xFFFF);
  return h + gz.substr(10);
}

TEST_F(Tool, EveryCompressedFramingReadsAsThePlainFile) {
  const std::string want = pavik({kWatchlist, "-g", "symbol"}).out;
  const fs::path plain = file("w.csv", slurp(kWatchlist));
  const std::string p = plain.string();
  // Two halves, for files of several members or frames.
  ASSERT_EQ(sh("head -c 7000 '" + p + "' > '" + p + ".a' && tail -c +7001 '" +
               p + "' > '" + p + ".b'"),
            0);
  ASSERT_EQ(sh("gzip -n -c '" + p + "' > '" + p + ".gz'"), 0);
  const struct {
    const char* name;
    std::string command;
  } makers[] = {
      {"pzstd: a skippable frame first", "pzstd -q -p 2 -c '" + p + "'"},
      {"zstd, two frames",
       "zstd -q -c '" + p + ".a'; zstd -q -c '" + p + ".b'"},
      {"zstd, a skippable frame between",
       "zstd -q -c '" + p +
           ".a'; printf 'S*M\\030\\003\\000\\000\\000xyz'; "
           "zstd -q -c '" +
           p + ".b'"},
      {"gzip, two members", "gzip -c '" + p + ".a'; gzip -c '" + p + ".b'"},
      {"gzip with a name", "gzip -c '" + p + "'"},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& m : makers) {
    const fs::path f = dir_ / std::to_string(files.size());
    ASSERT_EQ(sh("(" + m.command + ") > '" + f.string() + "'"), 0) << m.name;
    files.emplace_back(m.name, slurp(f));
  }
  files.emplace_back("gzip, every header field",
                     with_full_gzip_header(slurp(p + ".gz")));
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const Result r = pavik({file("data", bytes), "-g", "symbol"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == want);
    const Result s = pavik({"-", "-g", "symbol"}, &bytes);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_TRUE(s.out == want);
  }
}

TEST_F(Tool, MessagesNeverCarryBinary) {
  std::string zst_skip = "P*M\x18";
  zst_skip += std::string("\x04\0\0\0\xDC\x34\0\0", 8);
  std::string cases[] = {
      // A skippable frame and no data frame after it: no text at all.
      zst_skip,
      "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xFE,close\n",
      "date,close\nd1,\xC3\x28\xFF\xE2\x82\n",  // not UTF-8
      "date,close\nd1,\xED\xA0\x80\n",          // a surrogate
      "\xC0\xAF,\xF5\x80\x80\x80\n1,2\n",       // overlong, past U+10FFFF
  };
  for (const auto& bytes : cases) {
    const Result r = pavik({file("data.csv", bytes)});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(printable_utf8(r.err, true)) << r.err;
  }
  // Nor from a file's name.
  const Result named = pavik({file("p\x1B[31m\xFF.csv", "close\nx\n")});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("p\\x1B[31m\\xFF.csv:2: column 'close'"),
            std::string::npos)
      << named.err;
  // Text that is well-formed stays as it is.
  const Result r = pavik({file("data.csv", "d\xC3\xA9j\xC3\xA0,close\nd1,x\n"),
                          "-c", "caf\xC3\xA9"});
  EXPECT_NE(r.err.find("(columns: d\xC3\xA9j\xC3\xA0, close)"),
            std::string::npos)
      << r.err;
}

TEST_F(Tool, RowsOfAnyWidthEndInAnErrorWithinBoundedMemory) {
  if (sanitized_build())
    GTEST_SKIP() << "the sanitizers reserve more address space than this";
  const std::string y200(200, 'y');
  struct Case {
    const char* name;
    std::string head, repeat;
    size_t count;
    std::string tail;
    const char* message;
  };
  const Case cases[] = {
      {"a header of 50 million commas", "", ",", 50'000'000, "\n1\n",
       "pavik: <stdin>:1: more than 65536 fields\n"},
      {"a data row of 50 million commas", "date,close\nd1,1\n", ",", 50'000'000,
       "\n", "<stdin>:3: more than 65536 fields, but the header has 2\n"},
      {"a field of 50 MB", "date,close\nd1,1\n", "y", 50'000'000, ",2\n",
       "<stdin>:3: field 1 (column 'date') is longer than 1 MiB (1048576 "
       "bytes)\n"},
      {"a quoted field of 5 million lines", "date,close\nd1,1\n\"", "y\n",
       5'000'000, "\",2\n",
       "<stdin>:3: field 1 (column 'date') is longer than 1 MiB"},
      {"a header of 60000 fields of 200 bytes", "", y200 + ",", 60'000, "\n",
       "<stdin>:1: the row is longer than 8 MiB (8388608 bytes)\n"},
  };
  std::signal(SIGPIPE, SIG_IGN);  // pavik stops reading: that is the point
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // pavik fed through a pipe; its memory in use (peak RSS) must stay
    // within a fixed 128 MiB, where rows this wide would take gigabytes if
    // stored. Its address space is capped too, at 1 GiB, only so that a
    // failure cannot take the machine's memory: address space is no measure
    // of use (each thread reserves a stack of 8 MiB and the C library an
    // arena of 64 MiB, and how many have started when the row is refused
    // depends on the load).
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    const int err = open((dir_ / "err").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> args{"--as=" + std::to_string(1 << 30), "--"};
    for (auto& a : measured_pavik(dir_ / "rss", {"-", "-o", "/dev/null", "-q"}))
      args.push_back(a);
    const pid_t pid = start(args, in[0], err, err, "prlimit");
    close(in[0]);
    std::string text = c.head;
    for (size_t i = 0; i < c.count; ++i) {
      text += c.repeat;
      if (i + 1 == c.count) text += c.tail;
      if (text.size() < (size_t{1} << 20) && i + 1 < c.count) continue;
      if (write(in[1], text.data(), text.size()) < 0) break;
      text.clear();
    }
    close(in[1]);
    const int status = wait_for(pid);
    close(err);
    const Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "",
                   slurp(dir_ / "err")};
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_LE(peak_rss_kib(dir_ / "rss"), 128L << 10) << "peak RSS in KiB";
  }
}

TEST_F(Tool, RowsAtTheLimitsAreRead) {
  // 65536 fields in the header and a data row; a field of exactly 1 MiB.
  std::string header, row;
  for (int i = 0; i < 65535; ++i) header += 'c' + std::to_string(i) + ',';
  header += "close\n";
  for (int i = 0; i < 65535; ++i) row += ",";
  row += "7\n";
  Result r = pavik({file("wide.csv", header + row), "-p", "2", "-m", "sum"});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
  EXPECT_TRUE(r.out.ends_with(",7,7\n"));

  const std::string field(size_t{1} << 20, 'x');
  r = pavik(
      {file("long.csv", "name,close\n" + field + ",3\n\"" + field + "\",4\n"),
       "-p", "2", "-m", "sum"});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
  EXPECT_TRUE(r.out.ends_with("\",4,4\n"));

  // One more field than the header, counted exactly.
  r = pavik({file("more.csv", "date,close\nd1,1,,\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("more.csv:2: 4 fields, but the header has 2"),
            std::string::npos)
      << r.err;
}

TEST_F(Tool, OutputNamesUpToTheLongestAFolderTakes) {
  const long longest = pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 20);
  for (const long length : {longest - 12, longest - 1, longest}) {
    SCOPED_TRACE(length);
    const std::string name(static_cast<size_t>(length), 'o');
    const fs::path out = dir_ / name;
    const fs::path chart = dir_ / std::string(static_cast<size_t>(length), 'c');
    const Result r = pavik({kPrices, "-o", out, "--chart", chart});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(out), pavik({kPrices}).out);
    EXPECT_TRUE(slurp(chart).starts_with("<?xml"));
    EXPECT_EQ(listing().size(), 2u);  // and no temporary file left
    fs::remove(out), fs::remove(chart);
  }
}

TEST_F(Tool, ASignMustBeFollowedByTheNumber) {
  struct Case {
    const char* cell;
    const char* result;  // the sum, or empty when refused
  };
  // Signs; then points and digits that make no number, short and long.
  const Case cases[] = {
      {"+5", "5"},     {"-5", "-5"},  {" +5 ", "5"}, {"+.5", "0.5"},
      {"+inf", "inf"}, {"+-5", ""},   {"++5", ""},   {"-+5", ""},
      {"--5", ""},     {"+", ""},     {"-", ""},     {"+ 5", ""},
      {"- 5", ""},     {"+-inf", ""}, {"+-nan", ""}, {"5-", ""},
      {".", ""},       {"-.", ""},    {"1..2", ""},  {"123456.7.8", ""},
      {"..5", ""},     {"12.3a", ""}, {"1/2", ""},   {"1:", ""},
      {"1.2.3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const Result r =
        pavik({file("data.csv", std::string("close\n0\n") + c.cell + "\n"),
               "-p", "2", "-m", "sum", "--marker", "raw"});
    if (*c.result) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out.ends_with(std::string(1, ',') + c.result + '\n'))
          << r.out;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("data.csv:3: column 'close': '" +
                           std::string(c.cell) + "' is not a number"),
                std::string::npos)
          << r.err;
    }
  }
  for (const char* bad : {"+-2", "++2", "-+2", "+"}) {
    SCOPED_TRACE(bad);
    const Result r = pavik({kPrices, "-k", bad});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        r.err.find("--deviations '" + std::string(bad) + "': not a number"),
        std::string::npos)
        << r.err;
  }
  const Result r = pavik({kPrices, "-p", "+-20"});
  EXPECT_EQ(r.status, 2);
}

// The points (x, y) of the SVG path of class `cls`.
std::vector<std::pair<std::string, double>> path_points(
    const std::string& svg, const std::string& cls) {
  std::vector<std::pair<std::string, double>> points;
  const std::string key = "<path class=\"" + cls + "\" d=\"";
  const size_t start = svg.find(key);
  if (start == std::string::npos) return points;
  std::istringstream d(
      svg.substr(start + key.size(),
                 svg.find('"', start + key.size()) - start - key.size()));
  std::string step;
  while (d >> step) {
    const size_t comma = step.find(',');
    points.emplace_back(step.substr(1, comma - 1),
                        std::stod(step.substr(comma + 1)));
  }
  return points;
}

// The x coordinate of entry i of n, as the chart writes it.
std::string x_of(size_t i, size_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f",
                84 + 816.0 * static_cast<double>(i) / static_cast<double>(n));
  return buf;
}

// The x coordinates of the topmost (or lowest) points.
std::vector<std::string> extreme_xs(
    const std::vector<std::pair<std::string, double>>& points, bool top) {
  double best = top ? 1e300 : -1e300;
  for (const auto& p : points)
    best = top ? std::min(best, p.second) : std::max(best, p.second);
  std::vector<std::string> xs;
  for (const auto& p : points)
    if (p.second == best) xs.push_back(p.first);
  return xs;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(Tool, AHugeChartIsSampledKeepingEveryExtreme) {
  if (sanitized_build())
    GTEST_SKIP() << "the sanitizers' shadow memory counts in the peak RSS";
  // Two million entries, a spike and a dip at arbitrary places; the chart
  // and the output stream, so pavik's peak RSS stays within 64 MiB where
  // keeping every point would take more.
  constexpr size_t n = 2'000'000, spike = 1'234'567, dip = 345'679;
  std::string csv = "close\n";
  uint64_t state = 3;
  for (size_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const int cents = i == spike ? 100000
                      : i == dip
                          ? -50000
                          : 10000 + static_cast<int>((state >> 40) % 9000);
    csv += std::to_string(cents / 100) + '.' +
           std::to_string(cents % 100 / 10) + std::to_string(cents % 10) + '\n';
  }
  if (csv.find("-500.00") == std::string::npos) FAIL() << "fixture";
  const fs::path data = file("data.csv", csv), svg = dir_ / "c.svg",
                 out = dir_ / "out.csv";
  // The address space is capped at 1 GiB only so that a failure cannot take
  // the machine's memory: how much of it threads and arenas reserve depends
  // on the machine, so the bound is on the memory in use.
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int err = open((dir_ / "err").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<std::string> args{"--as=" + std::to_string(1 << 30), "--"};
  for (auto& a :
       measured_pavik(dir_ / "rss", {data, "-o", out, "--chart", svg, "-m",
                                     "upper,lower", "--marker", "raw", "-q"}))
    args.push_back(a);
  const int status = wait_for(start(args, null, err, err, "prlimit"));
  close(null);
  close(err);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << slurp(dir_ / "err");
  EXPECT_LE(peak_rss_kib(dir_ / "rss"), 64L << 10) << "peak RSS in KiB";

  const std::string chart = slurp(svg);
  EXPECT_LT(chart.size(), size_t{1} << 20);
  EXPECT_EQ(sh("xmllint --noout '" + svg.string() + "'"), 0);
  const auto price = path_points(chart, "price");
  EXPECT_LE(price.size(), 4u * 816);
  EXPECT_TRUE(has(extreme_xs(price, true), x_of(spike, n)));
  EXPECT_TRUE(has(extreme_xs(price, false), x_of(dip, n)));

  // The highest upper and lowest lower level, from the CSV output: drawn
  // at the entry they are for, the one after their row.
  const auto rows = parse_simple_csv(slurp(out));
  ASSERT_EQ(rows.size(), n + 1);
  size_t top = 0, bottom = 0;
  float high = -INFINITY, low = INFINITY;
  for (size_t i = 0; i < n; ++i) {
    const float up = to_float(rows[i + 1][1]), down = to_float(rows[i + 1][2]);
    if (std::isfinite(up) && up < 3e38f && up > high) high = up, top = i;
    if (std::isfinite(down) && down < 3e38f && down < low)
      low = down, bottom = i;
  }
  EXPECT_TRUE(
      has(extreme_xs(path_points(chart, "upper"), true), x_of(top + 1, n)));
  EXPECT_TRUE(
      has(extreme_xs(path_points(chart, "lower"), false), x_of(bottom + 1, n)));
  // The next entry's levels are the last row's.
  EXPECT_NE(chart.find("next upper " + rows.back()[1] + "</text>"),
            std::string::npos);
  EXPECT_NE(chart.find("next lower " + rows.back()[2] + "</text>"),
            std::string::npos);
  size_t circles = 0;
  for (size_t at = 0;
       (at = chart.find("<circle class=\"beyond", at)) != std::string::npos;
       ++at)
    ++circles;
  EXPECT_GT(circles, 100u);
  EXPECT_LE(circles, 2u * 816);
}

TEST_F(Tool, ChartsOfOrdinaryLengthDrawEveryEntry) {
  for (const size_t n : {size_t{4096}, size_t{4097}}) {
    SCOPED_TRACE(n);
    std::string csv = "close\n";
    for (size_t i = 0; i < n; ++i) csv += std::to_string(100 + i % 17) + "\n";
    const fs::path svg = dir_ / "c.svg";
    const Result r =
        pavik({file("data.csv", csv), "--chart", svg, "-o", "/dev/null"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto price = path_points(slurp(svg), "price");
    if (n == 4096) {
      ASSERT_EQ(price.size(), n);
      for (size_t i = 0; i < n; i += 97) EXPECT_EQ(price[i].first, x_of(i, n));
    } else {
      EXPECT_LT(price.size(), n);
    }
  }
}

}  // namespace
