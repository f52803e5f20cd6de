// The pavik command-line tool, run as a user would: the built binary on
// fixture files, its output compared with the library's results by bits.
#include "classic_reference.h"
#include "tool_support.h"

using namespace pavik_test;
namespace fs = std::filesystem;

namespace {

// Each name's position plus one is the mode number passed to run(), so names[m] is mode m+1; the
// header check and the column index 5 + mode both rely on this order. With --marker raw every
// cell, including those before a full window, holds a number, so each one can go through to_float
// without an empty-cell branch.
TEST_F(Tool, EveryModeEqualsTheLibraryBitForBit) {
  const char* names[] = {"upper",    "lower",        "upper-pct",  "lower-pct",
                         "solvable", "discriminant", "a",          "b",
                         "c",        "sum",          "sum-squares"};
  std::string modes;
  // The comma goes in only once modes is non-empty, giving "upper,lower,...,sum-squares" with no
  // leading separator.
  for (const char* n : names)
    modes += std::string(modes.empty() ? "" : ",") + n;
  const Result r = pavik({kPrices, "--period", "17", "--deviations", "1.8",
                          "--mode", modes, "--marker", "raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = parse_simple_csv(r.out);
  const auto input = parse_simple_csv(slurp(kPrices));
  ASSERT_EQ(rows.size(), input.size());
  // Six input columns from prices.csv, then one column per requested mode in the order given.
  ASSERT_EQ(rows[0].size(), 6u + 11u);
  for (size_t m = 0; m < 11; ++m) EXPECT_EQ(rows[0][6 + m], names[m]);
  std::vector<float> close;
  // Field 4 is the close column; row 0 is the header and is skipped.
  for (size_t i = 1; i < input.size(); ++i)
    close.push_back(to_float(input[i][4]));
  for (int32_t mode = 1; mode <= 11; ++mode) {
    const auto want = run(close, 17, 1.8f, mode);
    for (size_t i = 0; i < close.size(); ++i) {
      ASSERT_EQ(std::vector<std::string>(rows[i + 1].begin(),
                                         rows[i + 1].begin() + 6),
                input[i + 1]);
      // Mode m sits in column 5 + m: mode 1 (upper) in column 6, mode 11 (sum-squares) in column
      // 16.
      const float got = to_float(rows[i + 1][5 + static_cast<size_t>(mode)]);
      // Exact equality, not a tolerance: the printed text must parse back to the very float the
      // library produced.
      ASSERT_EQ(bits(got), bits(want[i])) << "mode " << mode << " row " << i;
    }
  }
}

TEST_F(Tool, ClassicBandsByNameAreTheirDocumentedArithmetic) {
  // By name, and the same by number; the touch levels beside them unchanged.
  const Result r =
      pavik({kPrices, "--period", "20", "--deviations", "2", "--mode",
             "middle,band-upper,band-lower,percent-b,upper"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The same columns requested by number (101 to 104 for the classic bands, 1 for upper) must give
  // byte-identical output, header names included.
  const Result by_number = pavik({kPrices, "--period", "20", "--deviations",
                                  "2", "--mode", "101,102,103,104,1"});
  EXPECT_EQ(by_number.out, r.out);
  const auto rows = parse_simple_csv(r.out);
  const auto input = parse_simple_csv(slurp(kPrices));
  ASSERT_EQ(rows.size(), input.size());
  // The first appended column comes right after the input's own columns.
  const size_t at = input[0].size();
  EXPECT_EQ(std::vector<std::string>(
                rows[0].begin() + static_cast<ptrdiff_t>(at), rows[0].end()),
            (std::vector<std::string>{"middle", "band-upper", "band-lower",
                                      "percent-b", "upper"}));
  std::vector<float> close;
  for (size_t i = 1; i < input.size(); ++i)
    close.push_back(to_float(input[i][4]));
  // Same order as the names middle, band-upper, band-lower, percent-b in the run above.
  const int32_t classic[] = {kMiddle, kUpper, kLower, kPercentB};
  for (size_t m = 0; m < 4; ++m) {
    const auto want = documented(close, 20, 2.0f, classic[m]);
    for (size_t i = 0; i < close.size(); ++i) {
      const std::string& cell = rows[i + 1][at + m];
      // Where the reference yields a marker, the tool prints an empty cell by default, so a number
      // there would fail.
      if (is_marker(want[i])) {
        EXPECT_EQ(cell, "") << "mode " << classic[m] << " row " << i;
      } else {
        ASSERT_EQ(bits(to_float(cell)), bits(want[i]))
            << "mode " << classic[m] << " row " << i;
      }
    }
  }
  // Starting at index 19 stays clear of the leading empty cells, which to_float would reject.
  const auto upper = run(close, 20, 2.0f, PAVIKII_UPPER_TOUCH_VALUE);
  for (size_t i = 19; i < close.size(); ++i)
    ASSERT_EQ(bits(to_float(rows[i + 1][at + 4])), bits(upper[i])) << i;
  // Classic bands alone, in another order: each column as in the run above.
  const Result classic_only = pavik({kPrices, "--period", "20", "--deviations",
                                     "2", "--mode", "percent-b,101"});
  ASSERT_EQ(classic_only.status, 0) << classic_only.err;
  const auto only = parse_simple_csv(classic_only.out);
  ASSERT_EQ(only.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(only[i].size(), at + 2);
    // At i == 0 this also checks headers: the mode requested as 101 is still titled "middle".
    EXPECT_EQ(only[i][at], rows[i][at + 3]) << "row " << i;
    EXPECT_EQ(only[i][at + 1], rows[i][at]) << "row " << i;
  }
}

TEST_F(Tool, MarkersAreEmptyCellsByDefault) {
  // No --period is given; the empty cells show the default window.
  const Result r = pavik({kPrices, "--mode", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = parse_simple_csv(r.out);
  EXPECT_EQ(rows[0].back(), "upper");
  // Data rows 0 to 17 are empty and data row 18 is the first with a value, the same pattern as
  // period 10 giving its first value at index 8.
  for (size_t i = 1; i <= 18; ++i) EXPECT_EQ(rows[i].back(), "") << i;
  EXPECT_NE(rows[19].back(), "");
}

TEST_F(Tool, GroupsAreComputedSeparately) {
  const Result r = pavik({kWatchlist, "--group-by", "symbol", "--period", "10",
                          "--mode", "upper,sum"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = parse_simple_csv(r.out);
  const auto input = parse_simple_csv(slurp(kWatchlist));
  std::map<std::string, std::vector<size_t>> by_symbol;
  // Symbol is field 1 and close field 2; the input row numbers are reused as output row numbers
  // because the output keeps the input's row order.
  for (size_t i = 1; i < input.size(); ++i) by_symbol[input[i][1]].push_back(i);
  ASSERT_EQ(by_symbol.size(), 4u);
  for (const auto& [symbol, at] : by_symbol) {
    std::vector<float> close;
    for (size_t i : at) close.push_back(to_float(input[i][2]));
    // 2.0 is the deviations value the tool uses when none is given; mode 10 is sum.
    const auto upper = run(close, 10, 2.0f, 1);
    const auto sum = run(close, 10, 2.0f, 10);
    for (size_t j = 0; j < at.size(); ++j) {
      const auto& row = rows[at[j]];
      ASSERT_EQ(row[1], symbol);
      // With period 10 each symbol's first eight rows (indices 0 to 7) must be empty in the upper
      // column, even though other symbols' rows lie in between.
      if (j < 8) {
        EXPECT_EQ(row[3], "") << symbol << " " << j;
      } else {
        ASSERT_EQ(bits(to_float(row[3])), bits(upper[j])) << symbol << " " << j;
        ASSERT_EQ(bits(to_float(row[4])), bits(sum[j])) << symbol << " " << j;
      }
    }
  }
}

TEST_F(Tool, LastGivesTomorrowsLevelsPerSymbol) {
  // With --last the output has one row per symbol: the header plus four.
  const Result r = pavik({kWatchlist, "--group-by", "symbol", "--last"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = parse_simple_csv(r.out);
  ASSERT_EQ(rows.size(), 5u);
  // Without --mode the columns are upper, lower, upper-pct and lower-pct, which are modes 1 to 4.
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"date", "symbol", "close", "upper",
                                      "lower", "upper-pct", "lower-pct"}));
  const auto input = parse_simple_csv(slurp(kWatchlist));
  const char* symbols[] = {"ACME", "GLOBEX", "INITECH",
                           "UMBRELLA"};  // file order
  for (size_t s = 0; s < 4; ++s) {
    std::vector<float> close;
    std::vector<std::string> last;
    for (size_t i = 1; i < input.size(); ++i)
      if (input[i][1] == symbols[s])
        close.push_back(to_float(input[i][2])), last = input[i];
    const auto& row = rows[s + 1];
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 3), last);
    // Each level must equal the final element of a full-history run with period 20 and 2
    // deviations.
    for (int32_t mode = 1; mode <= 4; ++mode)
      EXPECT_EQ(bits(to_float(row[2 + static_cast<size_t>(mode)])),
                bits(run(close, 20, 2.0f, mode).back()))
          << symbols[s] << " mode " << mode;
  }
}

TEST_F(Tool, ReadsQuotedCrlfInputWithAByteOrderMarkFromStdin) {
  // A byte order mark, CRLF endings and a quoted field holding a comma and doubled quotes, with
  // closes cycling 10.5, 11.5, 12.5.
  std::string text = "\xEF\xBB\xBFname,Close\r\n";
  for (int i = 0; i < 6; ++i)
    text +=
        "\"Acme, \"\"the\"\" Inc.\"," + std::to_string(10 + i % 3) + ".5\r\n";
  // "-" makes pavik read standard input; the text is passed in through the helper's stdin file.
  const Result r = pavik({"-", "--period", "3", "--mode", "sum"}, &text);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header, first, second;
  std::getline(lines, header), std::getline(lines, first),
      std::getline(lines, second);
  // The BOM is gone and no '\r' is left after getline, so output lines end in '\n' alone; the
  // capitalised Close header is accepted as the value column.
  EXPECT_EQ(header, "name,Close,sum");
  EXPECT_EQ(first, "\"Acme, \"\"the\"\" Inc.\",10.5,");
  // With period 3 the first sum appears at index 1: 10.5 + 11.5 = 22. The quoted field is echoed
  // exactly as read.
  EXPECT_EQ(second, "\"Acme, \"\"the\"\" Inc.\",11.5,22");
}

TEST_F(Tool, OutputFileIsWrittenWhole) {
  const fs::path target = dir_ / "levels.csv";
  const Result r = pavik(
      {kWatchlist, "-g", "symbol", "--last", "--output", target.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // With --output, standard output stays empty.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(parse_simple_csv(slurp(target)).size(), 5u);
  // Only the target exists afterwards: no leftover files beside it in the folder.
  EXPECT_EQ(listing(), std::vector<std::string>{"levels.csv"});
}

struct ErrorCase {
  const char* name;
  const char* csv;  // written to data.csv; nullptr: no such file
  std::vector<std::string> args;
  // Expected exit status: 1 for problems with the data, 2 for problems with the command line in
  // the cases below.
  int status;
  // Must appear somewhere in standard error; a substring, not the whole message.
  const char* message;
};

TEST_F(Tool, ErrorsAreClearAndLeaveTheOutputAlone) {
  const ErrorCase cases[] = {
      {"missing file",
       nullptr,
       {},
       1,
       "missing.csv: cannot open: No such file or directory"},
      {"no close column",
       "date,price\n1,2\n",
       {},
       1,
       "no value column 'close' (columns: date, price)"},
      {"no such column",
       "date,close\n1,2\n",
       {"--column", "open"},
       1,
       "no value column 'open' (columns: date, close)"},
      {"no group column",
       "date,close\n1,2\n",
       {"--group-by", "ticker"},
       1,
       "no group-by column 'ticker' (columns: date, close)"},
      {"text cell",
       "date,close\nd1,1\nd2,n/a\nd3,3\n",
       {},
       1,
       "data.csv:3: column 'close': 'n/a' is not a number"},
      {"empty cell",
       "date,close\nd1,1\nd2,2\nd3,\n",
       {},
       1,
       "data.csv:4: column 'close': '' is empty"},
      {"out of range",
       "date,close\nd1,1e39\n",
       {},
       1,
       "is out of the range of a 32-bit float"},
      {"ragged row",
       "date,close\nd1,1\nd2,2,7\n",
       {},
       1,
       "data.csv:3: 3 fields, but the header has 2"},
      {"bad quoting",
       "date,close\n\"d1\"x,1\n",
       {},
       1,
       "data.csv:2: malformed CSV"},
      {"header only",
       "date,close\n",
       {},
       1,
       "data.csv: no data rows after the header"},
      {"empty file", "", {}, 1, "data.csv: the file is empty"},
      {"unknown symbol",
       "date,symbol,close\nd1,A,1\nd1,B,2\n",
       {"-g", "symbol", "--chart", "CHART", "--symbol", "C"},
       1,
       "no symbol 'C' in column 'symbol' (symbols: A, B)"},
      {"unknown option", "date,close\nd1,1\n", {"--bogus"}, 2, "--bogus"},
      {"period below 2",
       "date,close\nd1,1\n",
       {"--period", "1"},
       2,
       "--period"},
      {"unknown mode",
       "date,close\nd1,1\n",
       {"--mode", "upper,median"},
       2,
       "unknown mode 'median'"},
      {"mode 12",
       "date,close\nd1,1\n",
       {"--mode", "12"},
       2,
       "unknown mode '12'"},
      {"no input", "date,close\nd1,1\n", {"NOFILE"}, 2, "input is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / "out.csv";
    // A failing run must neither truncate nor replace this existing output.
    spit(out, "precious\n");
    // Clears the previous case's input so a case with no CSV really has no data.csv.
    fs::remove(dir_ / "data.csv");
    std::vector<std::string> args{
        (dir_ / (c.csv ? "data.csv" : "missing.csv")).string()};
    if (c.csv) file("data.csv", c.csv);
    // The "NOFILE" marker drops the input path entirely, leaving only --output, to reach the
    // "input is required" error.
    if (!c.args.empty() && c.args[0] == "NOFILE")
      args.clear();
    else
      for (const auto& a : c.args)
        args.push_back(a == "CHART" ? (dir_ / "c.svg").string() : a);
    args.insert(args.end(), {"--output", out.string()});
    const Result r = pavik(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(out), "precious\n");
    std::vector<std::string> want{"out.csv"};
    // listing() sorts names, so data.csv comes before out.csv.
    if (c.csv) want.insert(want.begin(), "data.csv");
    EXPECT_EQ(listing(), want);
  }
}

TEST_F(Tool, ChartIsWellFormedSvgWithItsElements) {
  const fs::path svg = dir_ / "chart.svg";
  const Result r = pavik({kPrices, "--last", "--chart", svg.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = slurp(svg);
  const std::string lint = "xmllint --noout '" + svg.string() + "'";
  // Runs xmllint through the shell; a non-zero result means the SVG does not parse as XML.
  EXPECT_EQ(std::system(lint.c_str()), 0) << "not well-formed XML";
  for (const char* part :
       {"<svg xmlns=\"http://www.w3.org/2000/svg\"", "class=\"price\" d=\" M",
        "class=\"upper\" d=\" M", "class=\"lower\" d=\" M",
        "class=\"beyond-upper\" cx=", "class=\"beyond-lower\" cx=",
        ">2022-01-03</text>", ">date</text>", ">close</text>",
        "class=\"next-upper\"", "class=\"next-lower\"",
        "class=\"classic\" d=\" M", ">classic bands</text>"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // Tomorrow's levels at the right edge are the last row's values.
  const auto rows = parse_simple_csv(r.out);
  // With --last on prices.csv the default upper and lower levels are columns 6 and 7, and the
  // chart labels must show the same text.
  EXPECT_NE(text.find("next upper " + rows[1][6] + "<"), std::string::npos);
  EXPECT_NE(text.find("next lower " + rows[1][7] + "<"), std::string::npos);
}

TEST_F(Tool, ChartOfOneSymbol) {
  const fs::path svg = dir_ / "chart.svg";
  const Result r = pavik({kWatchlist, "-g", "symbol", "--chart", svg.string(),
                          "--symbol", "INITECH", "--period", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = slurp(svg);
  // The chart's title names the chosen symbol.
  EXPECT_NE(text.find("<title>INITECH"), std::string::npos);
  EXPECT_NE(text.find(">2024-09-02</text>"), std::string::npos);
  EXPECT_EQ(std::system(("xmllint --noout '" + svg.string() + "'").c_str()), 0);
}

}  // namespace
