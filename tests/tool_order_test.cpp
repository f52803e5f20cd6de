// pavik and the order of the rows: dates checked per series, newest-first
// series read oldest-first, long tables refused without --group-by, and
// the warning for a period that leaves no level.
#include "tool_support.h"

using namespace pavik_test;
namespace fs = std::filesystem;

namespace {

// The header, then the data rows in reverse.
std::string newest_first(const std::string& csv) {
  std::istringstream in(csv);
  std::string header, line;
  std::getline(in, header);
  std::vector<std::string> rows;
  while (std::getline(in, line)) rows.push_back(line);
  std::string out = header + "\n";
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) out += *r + "\n";
  return out;
}

const std::string kEveryMode =
    "upper,lower,upper-pct,lower-pct,solvable,discriminant,a,b,c,sum,"
    "sum-squares";

TEST_F(Tool, ANewestFirstFileGivesEachRowItsOldestFirstLevels) {
  const fs::path reversed = file("rev.csv", newest_first(slurp(kPrices)));
  const Result r =
      pavik({reversed, "-p", "17", "-m", kEveryMode, "--marker", "raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "pavik: " + reversed.string() +
                       ": the dates run newest-first; reading each series "
                       "oldest-first (--order file keeps the file's order)\n");
  // Rows in the file's order, each with what the library gives its
  // position in the oldest-first series.
  const auto rows = parse_simple_csv(r.out);
  const auto input = parse_simple_csv(slurp(kPrices));
  std::vector<float> close;
  for (size_t i = 1; i < input.size(); ++i)
    close.push_back(to_float(input[i][4]));
  const size_t n = close.size();
  ASSERT_EQ(rows.size(), n + 1);
  for (int32_t mode = 1; mode <= 11; ++mode) {
    const auto want = run(close, 17, 2.0f, mode);
    for (size_t i = 0; i < n; ++i) {
      const auto& row = rows[n - i];
      ASSERT_EQ(row[0], input[i + 1][0]);
      ASSERT_EQ(bits(to_float(row[5 + static_cast<size_t>(mode)])),
                bits(want[i]))
          << "mode " << mode << " row " << i;
    }
  }
  // --last: the newest row, the file's first.
  const Result last = pavik({reversed, "--last"});
  EXPECT_EQ(last.out, pavik({kPrices, "--last"}).out);
}

TEST_F(Tool, NewestFirstSymbolsAreEachReadOldestFirst) {
  const fs::path reversed = file("rev.csv", newest_first(slurp(kWatchlist)));
  for (const bool last : {false, true}) {
    std::vector<std::string> args{"-g",       "symbol",   "-m",
                                  kEveryMode, "--marker", "raw"};
    if (last) args.push_back("--last");
    auto with = [&](const std::string& input) {
      auto a = args;
      a.insert(a.begin(), input);
      return a;
    };
    const Result want = pavik(with(kWatchlist));
    const Result got = pavik(with(reversed.string()));
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.err.find("the dates run newest-first"), std::string::npos);
    // Every row: the oldest-first file's rows, reversed. --last: the same
    // rows, the symbols in the order they first appear.
    auto rows = parse_simple_csv(got.out);
    const auto expected = parse_simple_csv(want.out);
    std::reverse(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows, expected) << (last ? "--last" : "every row");
  }
}

TEST_F(Tool, RowsOutOfDateOrderAreAnErrorAndWriteNothing) {
  const struct {
    std::string name, text;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"fwd.csv",
       "date,close\n2024-01-01,1\n2024-01-02,2\n2024-01-04,3\n2024-01-03,4\n",
       {},
       ":5: date '2024-01-03' comes after '2024-01-04' (line 4): the rows are "
       "not in date order; sort them oldest-first\n"},
      {"back.csv",
       "date,close\n2024-01-04 10:00,1\n2024-01-03 10:00,2\n2024-01-05 "
       "09:30,3\n",
       {},
       ":4: date '2024-01-05 09:30' comes after '2024-01-03 10:00' (line 3): "
       "the rows are not in date order; sort them oldest-first\n"},
      {"num.csv",
       "Time,close\n1700000000,1\n1700000060.5,2\n1700000060,3\n",
       {},
       ":4: date '1700000060' comes after '1700000060.5' (line 3): the rows "
       "are not in date order; sort them oldest-first\n"},
      {"grouped.csv",
       "symbol,close,day\nA,1,3\nB,1,1\nA,2,4\nB,2,3\nB,3,2\n",
       {"-g", "symbol", "--date-column", "day"},
       ":6: date '2' comes after '3' (line 5) in series 'B': the rows are not "
       "in date order; sort them oldest-first\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = file(c.name, c.text);
    const fs::path out = dir_ / "out.csv";
    auto args = c.args;
    args.insert(args.begin(),
                {in.string(), "-p", "3", "-k", "1", "-o", out.string()});
    const Result r = pavik(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(in.string() + c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    for (const auto& name : listing()) EXPECT_NE(name.rfind(".pavik-", 0), 0u);
    // --order file takes them as they come.
    args.push_back("--order=file");
    const Result as_is = pavik(args);
    EXPECT_EQ(as_is.status, 0) << as_is.err;
    EXPECT_EQ(as_is.err.find("date"), std::string::npos) << as_is.err;
    fs::remove(out);
  }
}

TEST_F(Tool, WhatIsNotADateIsNotChecked) {
  // Prices first (a number, not named as a time), labels: no order to
  // check, no message.
  const char* texts[] = {
      "open,close\n5,1\n4,2\n3,3\n",
      "label,close\nb,1\na,2\nc,3\n",
  };
  for (const char* text : texts) {
    const Result r = pavik({file("f.csv", text), "-p", "3", "-k", "1"});
    EXPECT_EQ(r.status, 0) << text << r.err;
    EXPECT_EQ(r.err, "") << text;
  }
}

TEST_F(Tool, ACellThatIsNotADateOfTheColumnsKindIsAnError) {
  // A time zone is not in the dates' form: such a row cannot be placed.
  const fs::path in =
      file("tz.csv",
           "date,close\n2024-01-02,1\n2024-01-01T00:00Z,2\n2023-12-31,3\n");
  const Result r = pavik({in, "-p", "3", "-k", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pavik: " + in.string() +
                       ":3: column 'date': '2024-01-01T00:00Z' is not a date "
                       "like line 2's ('2024-01-02'); --order file takes the "
                       "rows as they are\n");
  EXPECT_EQ(pavik({in, "-p", "3", "-k", "1", "--order", "file"}).status, 0);
}

TEST_F(Tool, RepeatedDatesAreAWarningWithACount) {
  const fs::path in = file(
      "eq.csv",
      "date,close\n2024-01-01,1\n2024-01-02,2\n2024-01-02,3\n2024-01-03,4\n"
      "2024-01-03,5\n2024-01-03,6\n");
  const Result r = pavik({in, "-p", "3", "-k", "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pavik({in, "-p", "3", "-k", "1", "--order", "file"}).out);
  EXPECT_EQ(r.err, "pavik: " + in.string() +
                       ":4: warning: two rows for date '2024-01-02' (line 3 "
                       "and line 4) (and 2 more)\n");
  // Newest-first with the newest date twice: the file's first row is the
  // one computed last, and --last writes it with its levels.
  const fs::path top = file("top.csv",
                            "date,close\n2024-01-05,5\n2024-01-05,6\n"
                            "2024-01-04,4\n2024-01-03,3.5\n2024-01-02,2\n");
  const Result last = pavik(
      {top, "-p", "3", "-k", "1", "--last", "-m", "upper", "--marker", "raw"});
  EXPECT_EQ(last.status, 0) << last.err;
  const float upper = run({2.0f, 3.5f, 4.0f, 6.0f, 5.0f}, 3, 1.0f, 1)[4];
  const auto row = parse_simple_csv(last.out).at(1);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0] + "," + row[1], "2024-01-05,5");
  EXPECT_EQ(bits(to_float(row[2])), bits(upper));
}

TEST_F(Tool, ALongTableNeedsGroupByOrSingleSeries) {
  const fs::path out = dir_ / "out.csv";
  const Result r = pavik({kWatchlist, "--last", "-o", out.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pavik: " + kWatchlist +
                       ": column 'symbol' holds several series ('ACME', "
                       "'GLOBEX', ...) while dates repeat; use --group-by "
                       "symbol, or --single-series to read the file as one "
                       "series\n");
  EXPECT_FALSE(fs::exists(out));
  // The same to standard output: nothing written.
  EXPECT_EQ(pavik({kWatchlist}).out, "");
  // Grouped, or read as one series on purpose.
  EXPECT_EQ(pavik({kWatchlist, "-g", "symbol", "--last"}).status, 0);
  const Result one = pavik({kWatchlist, "--single-series", "--last"});
  EXPECT_EQ(one.status, 0);
  // A column named ticker is the one named, whatever comes first; a
  // numeric column never is.
  const fs::path t = file("t.csv",
                          "date,venue,ticker,volume,close\n"
                          "d1,X,A,10,1\nd1,Y,B,20,2\n");
  const Result named = pavik({t, "--date-column", "date"});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("column 'ticker' holds several series ('A', 'B', "
                           "...)"),
            std::string::npos)
      << named.err;
  // One time after 'T' and after a space is a date that repeats.
  const fs::path mixed = file("mixed.csv",
                              "date,symbol,close\n2024-01-01T10:00,A,1\n"
                              "2024-01-01 10:00,B,2\n");
  const Result both = pavik({mixed});
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.err.find("column 'symbol' holds several series"),
            std::string::npos)
      << both.err;
}

TEST_F(Tool, APeriodWithoutLevelsIsWarnedOnce) {
  const struct {
    std::vector<std::string> args;
    std::string warning;
  } cases[] = {
      {{"-p", "4"},
       "pavik: warning: no position can have a level: k\u00b2 (4) \u2265 N "
       "\u2212 1 (3); the smallest period that has levels is 6\n"},
      {{"-p", "5"},
       "pavik: warning: no position can have a level: k\u00b2 (4) \u2265 N "
       "\u2212 1 (4); the smallest period that has levels is 6\n"},
      {{"-p", "20", "-k", "4.5"},
       "pavik: warning: no position can have a level: k\u00b2 (20.25) \u2265 "
       "N \u2212 1 (19); the smallest period that has levels is 22\n"},
      {{"-p", "6"}, ""},
      // Only a mode that gives levels is warned about.
      {{"-p", "4", "-m", "middle,lower-pct"},
       "pavik: warning: no position can have a level: k\u00b2 (4) \u2265 N "
       "\u2212 1 (3); the smallest period that has levels is 6\n"},
      {{"-p", "4", "-m", "middle,band-upper,band-lower,percent-b"}, ""},
      {{"-p", "4", "-m", "solvable,discriminant,a,b,c,sum,sum-squares"}, ""},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    args.insert(args.begin(), {kPrices, "--last"});
    const Result r = pavik(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.warning);
  }
}

}  // namespace
