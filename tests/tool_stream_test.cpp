// pavik as one streaming pass, run as a user would: outputs that are
// devices, FIFOs and links; runs that fail or are stopped; compressed
// input; the CSV edge cases; messages; memory that stays bounded.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include "text_checks.h"
#include "tool_support.h"

using namespace pavik_test;

namespace {

// Returns the pipe as {read end, write end}. SIGPIPE is ignored for the whole test process, so a
// write to a pipe whose reader is gone fails with an error and does not kill the test. O_CLOEXEC
// keeps exec'd children from holding these ends open.
std::array<int, 2> make_pipe() {
  // A pavik that died early must fail the test, not kill it.
  std::signal(SIGPIPE, SIG_IGN);
  int p[2];
  EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
  return {p[0], p[1]};
}

// Writes all of s, retrying after EINTR and resuming after short writes. On any other error, or a
// zero-byte write, it returns without a word: the test's own checks on status and output report
// the failure.
void write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    // With SIGPIPE ignored, a reader that has quit shows up here as n < 0 (EPIPE), and the rest of
    // s is dropped.
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

// Reads to end of file, so it returns only once every write end of the pipe or FIFO is closed. A
// test must close its own copy of the write end first, or this blocks forever.
std::string read_all(int fd) {
  std::string s;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Both end of file (0) and an error other than EINTR end the read and return what arrived so
    // far.
    if (n <= 0) return s;
    s.append(buf, static_cast<size_t>(n));
  }
}

// The shortest text that reads back as the same float, as pavik writes it.
std::string format(float v) {
  // std::to_chars with no format gives the shortest text that reads back to the same float, e.g.
  // 0.1f gives "0.1"; 64 bytes is more than any float needs, and the text is the range [buf, ptr).
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// lstat does not follow links, so a symbolic link reports S_IFLNK rather than its target's kind. A
// missing path gives false.
bool is_kind(const fs::path& p, mode_t kind) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// Names beginning ".pavik-" are taken as pavik's temporary files; one left over means a run did
// not clean up.
bool has_temporary(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (n.starts_with(".pavik-")) return true;
  return false;
}

// A long-format file: `rows` rows over `symbols` symbols.
std::string long_csv(int rows, int symbols) {
  // Row i gets date d(i / symbols) and symbol S(i % symbols), so each date repeats once per
  // symbol. With rows 3 and symbols 2 the rows are d0,S0,100.0 / d0,S1,101.1 / d1,S0,102.2.
  std::string s = "date,symbol,close\n";
  for (int i = 0; i < rows; ++i) {
    s += 'd';
    s += std::to_string(i / symbols);
    s += ",S";
    s += std::to_string(i % symbols);
    s += ',';
    s += std::to_string(100 + i % 37);
    s += '.';
    s += std::to_string(i % 10);
    s += '\n';
  }
  return s;
}

// The output must be opened and written in place: after each run the path must still be a device
// or a FIFO, not a regular file renamed over it.
TEST_F(Tool, DevicesAndFifosAreWrittenNotReplaced) {
  const std::string want = pavik({kWatchlist, "-g", "symbol", "--last"}).out;
  // A character device of the test's own where it may make one.
  // (A folder on a file system mounted nodev holds one that cannot be
  // opened.)
  fs::path null_device = dir_ / "null";
  // The node counts as usable only if mknod succeeds, which creating a character device needs
  // privilege for, and it then opens for writing. Otherwise the system's /dev/null is used
  // instead.
  const bool usable =
      mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 && [&] {
        const int fd = open(null_device.c_str(), O_WRONLY | O_CLOEXEC);
        return fd >= 0 && close(fd) == 0;
      }();
  if (!usable) null_device = "/dev/null";
  Result r = pavik({kWatchlist, "-g", "symbol", "-o", null_device.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // Still a character device after the run, so pavik wrote into it rather than replacing it.
  EXPECT_TRUE(is_kind(null_device, S_IFCHR));

  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO for reading blocks until a writer opens it, and the other way round. The reader
  // must already be waiting in its own thread, or pavik's open of the output would never return.
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    got = read_all(fd);
    close(fd);
  });
  r = pavik({kWatchlist, "-g", "symbol", "--last", "-o", fifo.string()});
  // The reader sees end of file only once pavik has closed the FIFO, so the join comes after the
  // run.
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(got, want);
  EXPECT_TRUE(is_kind(fifo, S_IFIFO));

  // A device that refuses the chart: the run fails, nothing is committed.
  const fs::path out = file("out.csv", "precious\n");
  // Writes to /dev/full fail with "No space left on device". The chart fails, so the -o file must
  // keep its old text "precious".
  r = pavik(
      {kWatchlist, "-g", "symbol", "-o", out.string(), "--chart", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/dev/full: cannot write: No space left on device"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(slurp(out), "precious\n");
  EXPECT_TRUE(is_kind("/dev/full", S_IFCHR));
  EXPECT_FALSE(has_temporary(listing()));
}

// Symbolic links given as -o are followed, and the data goes into the final target. Standard
// output may be named "-", "/dev/stdout" or "/dev/fd/1".
TEST_F(Tool, LinksAreFollowedAndStandardOutputNamedAnyWay) {
  const std::string want = pavik({kWatchlist, "-g", "symbol", "--last"}).out;
  const std::vector<std::string> args{kWatchlist, "-g", "symbol", "--last",
                                      "-o"};
  // Builds the arguments with the given target after "-o".
  auto with = [&](const std::string& target) {
    auto a = args;
    a.push_back(target);
    return a;
  };
  // A link to a file: the file gets the output, the link stays a link.
  file("levels.csv", "old\n");
  // A relative link target is resolved against the link's own folder, so link.csv points at
  // dir_/levels.csv.
  fs::create_symlink("levels.csv", dir_ / "link.csv");
  Result r = pavik(with((dir_ / "link.csv").string()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(is_kind(dir_ / "link.csv", S_IFLNK));
  EXPECT_EQ(slurp(dir_ / "levels.csv"), want);
  // A link to a file not there yet, in another folder, through a link.
  fs::create_directory(dir_ / "sub");
  // chain.csv leads to dangling.csv, which leads to sub/new.csv, a file that does not exist yet.
  // pavik must create sub/new.csv and leave both links in place.
  fs::create_symlink("sub/new.csv", dir_ / "dangling.csv");
  fs::create_symlink("dangling.csv", dir_ / "chain.csv");
  r = pavik(with((dir_ / "chain.csv").string()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(dir_ / "sub" / "new.csv"), want);
  EXPECT_TRUE(is_kind(dir_ / "dangling.csv", S_IFLNK));
  EXPECT_FALSE(has_temporary(listing()));
  // Standard output as "-" and as /dev/stdout, a file or a pipe.
  for (const char* name : {"-", "/dev/stdout"}) {
    // Each spelling is run twice: once through pavik(), and once with standard output as a pipe
    // the test reads.
    r = pavik(with(name));
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, want) << name;
    const auto out = make_pipe();
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = start(with(name), null, out[1], null);
    // The test's copy of the write end must be closed, or read_all would never see end of file.
    close(out[1]);
    EXPECT_EQ(read_all(out[0]), want) << name;
    close(out[0]), close(null);
    EXPECT_EQ(wait_for(pid), 0) << name;
  }
  EXPECT_TRUE(is_kind("/dev/null", S_IFCHR));
  // Standard output opened for appending (`>> log`) is appended to, by
  // any of its names.
  const fs::path log = file("log.csv", "previous\n");
  // Each run gets a fresh O_APPEND descriptor to the same log as its standard output. Whatever
  // name it is given, pavik must append through it rather than truncate the file.
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1"}) {
    const int append = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    EXPECT_EQ(wait_for(start(with(name), null, append, null)), 0) << name;
    close(append), close(null);
  }
  // Three runs, one per spelling, so the log is its old line followed by three copies of the
  // output.
  EXPECT_EQ(slurp(log), "previous\n" + want + want + want);
}

// A run that fails must leave every output as it was: here neither a new chart nor a changed old
// chart.
TEST_F(Tool, AFailedRunCommitsNoOutput) {
  fs::create_directory(dir_ / "somedir");
  const fs::path chart = dir_ / "c.svg";
  Result r =
      pavik({kWatchlist, "-o", (dir_ / "somedir").string(), "--chart", chart});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("somedir: cannot write: Is a directory"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(chart));

  spit(chart, "old chart\n");
  const fs::path data = file("data.csv", "date,close\nd1,1\nd2,x\n");
  r = pavik({data, "--chart", chart});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(slurp(chart), "old chart\n");
  EXPECT_FALSE(has_temporary(listing()));
}

// The same file named as both -o and --chart is refused with status 2, before anything is created
// or touched.
TEST_F(Tool, OneFileForTwoOutputsIsAUsageError) {
  const fs::path a = dir_ / "a.out";
  struct Case {
    std::string output, chart;
  };
  file("b.out", "b\n");
  fs::create_hard_link(dir_ / "b.out", dir_ / "b-link.out");
  fs::create_symlink("b.out", dir_ / "b-sym.out");
  // Four cases of one file: the same path, a path through ".", a hard link (same file under
  // another name) and a symbolic link.
  const Case cases[] = {
      {a.string(), a.string()},
      {a.string(), (dir_ / "." / "a.out").string()},
      {(dir_ / "b.out").string(), (dir_ / "b-link.out").string()},
      {(dir_ / "b-sym.out").string(), (dir_ / "b.out").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + " " + c.chart);
    const Result r = pavik({kWatchlist, "-o", c.output, "--chart", c.chart});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the same file"), std::string::npos) << r.err;
    // Nothing was created for a.out, and b.out still holds "b\n", so the check ran before any
    // output was opened for writing.
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(slurp(dir_ / "b.out"), "b\n");
    EXPECT_FALSE(has_temporary(listing()));
  }
  // A character device takes both.
  const Result r = pavik(
      {kWatchlist, "-g", "symbol", "-o", "/dev/null", "--chart", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Tool, NoOutputMayBeItsInput) {
  const std::string text = slurp(kWatchlist);
  // The input by its name, another spelling, a symbolic link and a hard
  // link, as -o or as --chart: refused, naming both, the input left whole.
  const fs::path data = file("data.csv", text);
  fs::create_symlink("data.csv", dir_ / "sym.csv");
  fs::create_hard_link(data, dir_ / "hard.csv");
  // The input under four names: as given, through ".", through a symbolic link, and through a hard
  // link.
  const std::string names[] = {data.string(), (dir_ / "." / "data.csv"),
                               (dir_ / "sym.csv"), (dir_ / "hard.csv")};
  for (const auto& name : names) {
    for (const char* option : {"-o", "--chart"}) {
      SCOPED_TRACE(std::string(option) + " " + name);
      const Result r = pavik({data, "-g", "symbol", option, name});
      EXPECT_EQ(r.status, 2) << r.err;
      // The message must name both the input path and the spelling the user gave for the output.
      EXPECT_NE(r.err.find(data.string() + " is also the "), std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("(" + name + ")"), std::string::npos) << r.err;
      EXPECT_EQ(slurp(data), text);
      EXPECT_FALSE(has_temporary(listing()));
    }
  }
  // The same file on standard input.
  const int in = open(data.c_str(), O_RDONLY | O_CLOEXEC);
  const int err = open((dir_ / "err").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int status = wait_for(
      start({"-", "-g", "symbol", "-o", dir_ / "hard.csv"}, in, err, err));
  close(in), close(err);
  // Exit status 2, as for the other refusals, and not a signal or a status of 1.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  EXPECT_NE(slurp(dir_ / "err").find("<stdin> is also the output"),
            std::string::npos)
      << slurp(dir_ / "err");
  EXPECT_EQ(slurp(data), text);

  // Standard output appending to the input (`pavik f.csv >> f.csv`) would
  // read its own rows back: refused, the file left alone.
  const fs::path fourth = file("fourth.csv", text);
  // Standard output is the input file opened for appending. Standard input is the error file,
  // which is not read here because the input is named.
  for (const char* name : {"-", "/dev/stdout"}) {
    const int append = open(fourth.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int err = open((dir_ / "err").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int status = wait_for(start({fourth, "-o", name}, err, append, err));
    close(append), close(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << name;
    EXPECT_NE(slurp(dir_ / "err").find("fourth.csv is also the output"),
              std::string::npos)
        << slurp(dir_ / "err");
    EXPECT_EQ(slurp(fourth), text);
  }
}

TEST_F(Tool, ASignalRemovesTheTemporaryFiles) {
  // For each of the three signals, pavik must remove its temporary files and then die by that same
  // signal.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    // The input pipe stays open, so pavik waits for more rows and is still running when the signal
    // arrives.
    const auto in = make_pipe();
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = start({"-", "-o", (dir_ / "out.csv").string(), "--chart",
                             (dir_ / "c.svg").string()},
                            in[0], null, null);
    close(in[0]);
    write_all(in[1], "date,close\nd1,1\nd2,2\n");
    // Wait until the run has made its temporary files.
    for (int i = 0; i < 500; ++i) {
      auto names = listing();
      if (std::count_if(names.begin(), names.end(), [](const auto& n) {
            return n.starts_with(".pavik-");
          }) == 2)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(has_temporary(listing()));
    kill(pid, sig);
    const int status = wait_for(pid);
    close(in[1]), close(null);
    // Killed by the signal itself, not a normal exit, so a parent sees the death by that signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    // An empty folder: the temporaries are gone, and neither out.csv nor c.svg was committed.
    EXPECT_EQ(listing(), std::vector<std::string>{});
  }
}

TEST_F(Tool, AClosedPipeEndsTheRunQuietly) {
  // 200000 rows, far more than one pipe buffer, so pavik is still writing when the reader goes
  // away.
  const fs::path data = file("big.csv", long_csv(200000, 7));
  const auto out = make_pipe();
  const int err = open((dir_ / "err").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid =
      start({data, "-g", "symbol", "--chart", (dir_ / "c.svg").string()}, null,
            out[1], err);
  close(out[1]);
  // `| head -1`: the first line, then the reader goes away.
  std::string first;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') first += c;
  close(out[0]);
  const int status = wait_for(pid);
  close(err), close(null);
  // The input header plus the result columns upper and lower that the run with no -m gives.
  EXPECT_EQ(first, "date,symbol,close,upper,lower");
  // Either outcome is allowed, a clean exit or death by SIGPIPE, but standard error must stay
  // empty.
  EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
              (WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE))
      << status;
  EXPECT_EQ(slurp(dir_ / "err"), "");
  // Only the test's own files remain: the chart was not committed, and no temporary is left.
  EXPECT_EQ(listing(), (std::vector<std::string>{"big.csv", "err"}));
}

// Each row must be written as soon as it is read, while the input is still open, not held back
// until end of file.
TEST_F(Tool, RowsComeOutAsTheyComeIn) {
  const auto in = make_pipe(), out = make_pipe();
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = start({"-", "-p", "2", "-m", "sum"}, in[0], out[1], null);
  close(in[0]), close(out[1]);
  // The input stays open: the rows so far must arrive all the same.
  write_all(in[1], "date,close\nd1,1.5\nd2,2.5\n");
  std::string got;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Three lines are the header and two rows. The 20 s deadline keeps a pavik that buffers from
  // hanging the test.
  while (std::count(got.begin(), got.end(), '\n') < 3 &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    // The 100 ms poll timeout brings the loop back to check the deadline even when nothing
    // arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  // With -p 2 the sum is just the row's own value: 1.5 gives 1.5, and 2.5 gives 2.5.
  EXPECT_EQ(got, "date,close,sum\nd1,1.5,1.5\nd2,2.5,2.5\n");
  // Closing the input lets pavik finish; read_all then drains what is left and waits for the pipe
  // to close.
  close(in[1]);
  got += read_all(out[0]);
  close(out[0]), close(null);
  EXPECT_EQ(wait_for(pid), 0);
}

TEST_F(Tool, PeriodIsDecimalAndDeviationsAreRoundedOnce) {
  const std::string base = pavik({kPrices, "-p", "20", "-m", "a,sum"}).out;
  const std::string eight = pavik({kPrices, "-p", "8", "-m", "a,sum"}).out;
  struct Case {
    const char* period;
    int status;
    const char* message;  // or the expected period, "20" or "8"
  };
  // Leading zeros and "+" are read as decimal (020 is 20, 08 is 8). Hex, exponents, fractions, an
  // empty string, values below 2 and values too large are usage errors.
  const Case cases[] = {
      {"020", 0, "20"},
      {"08", 0, "8"},
      {"+20", 0, "20"},
      {"0x10", 2, "--period '0x10': not a whole number"},
      {"1e3", 2, "--period '1e3': not a whole number"},
      {"2.5", 2, "not a whole number"},
      {"", 2, "not a whole number"},
      {"1", 2, "--period '1': below 2"},
      {"-3", 2, "below 2"},
      {"99999999999", 2, "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.period);
    const Result r = pavik({kPrices, "--period", c.period, "-m", "a,sum"});
    EXPECT_EQ(r.status, c.status) << r.err;
    // For a case that passes, message holds the expected period, and the output must match that
    // period's reference run.
    if (c.status == 0)
      EXPECT_EQ(r.out, std::string(c.message) == "20" ? base : eight);
    else
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }

  // Just below the midpoint between two floats: read straight to float it
  // is the lower one; through a double it would land on the midpoint and
  // round to the even one above.
  const std::string k = "1.0000001788139343261718749";
  float direct = 0;
  // from_chars parses straight into a float, with one rounding, the reference for how pavik must
  // read -k.
  std::from_chars(k.data(), k.data() + k.size(), direct);
  // This checks the premise: if the two roundings gave the same float, the run below would not
  // tell them apart.
  ASSERT_NE(bits(direct), bits(static_cast<float>(std::stod(k))));
  const Result r =
      pavik({kPrices, "-k", k, "-m", "a", "--marker", "raw", "-p", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = parse_simple_csv(r.out);
  // Mode 7 is 'a', the seventh name in the mode list. pavik's last row must match the library run
  // with the directly parsed k, bit for bit.
  const float a = run(std::vector<float>(8, 1.0f), 5, direct, 7).back();
  EXPECT_EQ(bits(to_float(rows.back().back())), bits(a));

  // Bad values: not a number, beyond float range, infinity, NaN and a hex float. Each is a usage
  // error naming --deviations.
  for (const char* bad : {"abc", "1e39", "inf", "nan", "0x1p3"}) {
    const Result e = pavik({kPrices, "-k", bad});
    EXPECT_EQ(e.status, 2) << bad;
    EXPECT_NE(e.err.find("--deviations"), std::string::npos) << e.err;
  }
}

TEST_F(Tool, ChartTextIsWellFormedWhateverTheBytes) {
  // The header, the group column and the symbol hold bytes that are not valid UTF-8, and the chart
  // must still be well-formed XML.
  const fs::path data = file("data.csv",
                             "d\xC3(ate,sym\xFF"
                             "bol,cl\xE9se\n"
                             "2024-01-0\xF0\x28\x8C\x28,A\xFF\xFE\xED\xA0\x80"
                             "B,1\n"
                             "2024-01-02,A\xFF\xFE\xED\xA0\x80"
                             "B,2\n"
                             "2024-01-03,A\xFF\xFE\xED\xA0\x80"
                             "B,3\n");
  const fs::path svg = dir_ / "c.svg";
  // The -g and -c names are given in the same raw bytes as the header, so the columns still match
  // byte for byte.
  const Result r = pavik({data, "-g",
                          "sym\xFF"
                          "bol",
                          "-c", "cl\xE9se", "--chart", svg, "-p", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // std::system returns 0 only if xmllint ran and accepted the SVG as well-formed.
  EXPECT_EQ(std::system(("xmllint --noout '" + svg.string() + "'").c_str()), 0);
  // The chart must hold the symbol's first letter followed by the exact bytes the test expects
  // after it.
  EXPECT_NE(slurp(svg).find("A\xEF\xBF\xBD"), std::string::npos);
}

TEST_F(Tool, MessagesAreShortAndNameTheFile) {
  std::string nul_cell = "date,close\nd1,1\nd2,ab";
  nul_cell += '\0';
  nul_cell += "cd\n";
  // A 1 MiB cell: its error message must stay short, and the expected text shows the cell cut
  // short with a marker before the closing quote.
  const std::string huge(1 << 20, 'x');
  std::string wide = "close";
  // A header of a million and one fields, above the 65536-field limit in the expected message.
  for (int i = 0; i < 1000000; ++i) wide += ",c" + std::to_string(i);
  wide += "\n";
  std::string symbols = "date,symbol,close\n";
  // 100000 symbols: the chart message names 10 of them and counts the rest as "99990 more".
  for (int i = 0; i < 100000; ++i)
    symbols += "d,s" + std::to_string(i) + ",1\n";
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"NUL in a cell",
       nul_cell,
       {},
       "data.csv:3: column 'close': 'ab\\x00cd' is not a number"},
      {"huge cell",
       "date,close\nd1," + huge + "\n",
       {},
       "xxx\xE2\x80\xA6' is not a number"},
      {"a million columns",
       wide,
       {"-c", "open"},
       "data.csv:1: more than 65536 fields"},
      {"many symbols",
       symbols,
       {"-g", "symbol", "--chart", "CHART", "--symbol", "none"},
       "and 99990 more)"},
      {"two spellings",
       "Close,CLOSE\n1,2\n",
       {},
       "data.csv: value column 'close' is ambiguous: 'Close' (column 1) and "
       "'CLOSE' (column 2)"},
      {"CR line ends",
       "date,close\rd1,1\rd2,x\r",
       {},
       "data.csv:3: column 'close': 'x' is not a number"},
      {"CR inside quotes",
       "date,close\r\"d\r1\",1\rd2,x\r",
       {},
       "data.csv:4: column 'close'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{file("data.csv", c.csv)};
    for (const auto& a : c.args)
      args.push_back(a == "CHART" ? (dir_ / "c.svg").string() : a);
    const Result r = pavik(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 500);
    // Every message must be under 400 bytes, however large the offending cell or table.
    EXPECT_LT(r.err.size(), 400u);
  }
  // A folder as the input, named or on standard input.
  fs::create_directory(dir_ / "folder");
  Result r = pavik({(dir_ / "folder").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("folder: cannot read: Is a directory"),
            std::string::npos)
      << r.err;
  const int folder = open((dir_ / "folder").c_str(), O_RDONLY | O_CLOEXEC);
  const int err = open((dir_ / "err").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int status = wait_for(start({"-"}, folder, err, err));
  close(folder), close(err);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(slurp(dir_ / "err"),
            "pavik: <stdin>: cannot read: Is a directory\n");
}

TEST_F(Tool, NothingIsDroppedOrTakenSilently) {
  struct Case {
    const char* name;
    const char* csv;
    std::vector<std::string> args;
    int status;
    const char* message;  // on standard error, or the output's last line
  };
  // For a case with status 0, message is the output's last line instead, and it is compared after
  // the fields are joined with commas.
  const Case cases[] = {
      {"blank line, one column",
       "close\n1\n\n3\n",
       {},
       1,
       "data.csv:3: column 'close': '' is empty"},
      {"blank line, two columns",
       "date,close\nd1,1\n\nd3,3\n",
       {},
       1,
       "data.csv:3: a blank line, but the header has 2 fields"},
      {"blank CRLF line",
       "date,close\r\nd1,1\r\n\r\nd3,3\r\n",
       {},
       1,
       "data.csv:3: a blank line"},
      {"blank lines at the end",
       "date,close\nd1,1\nd2,2\n\n\r\n",
       {"-p", "2", "-m", "sum"},
       0,
       "d2,2,2"},
      {"value column twice",
       "date,close,close\nd1,1,2\n",
       {},
       1,
       "data.csv: value column 'close' is there more than once: column 2 and "
       "column 3"},
      {"group column twice",
       "symbol,symbol,close\nA,B,1\n",
       {"-g", "symbol"},
       1,
       "group-by column 'symbol' is there more than once: column 1 and column "
       "2"},
      {"other names twice",
       "x,x,close\n1,2,3\n",
       {"-p", "2", "-m", "sum"},
       0,
       "1,2,3,3"},
      {"result name taken",
       "date,close,Upper\nd1,1,2\n",
       {},
       1,
       "data.csv: column 3 of the input is called 'Upper', like the result "
       "column 'upper'"},
      {"mode twice",
       "date,close\nd1,1\n",
       {"-m", "upper,1"},
       2,
       "mode 'upper' is given twice"},
      {"classic band twice, by name and number",
       "date,close\nd1,1\n",
       {"-m", "middle,upper,101"},
       2,
       "mode 'middle' is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{file("data.csv", c.csv)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = pavik(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      const auto rows = parse_simple_csv(r.out);
      std::string last;
      // Joins the last row's fields with commas, so the comparison is with the plain text in
      // message.
      for (const auto& f : rows.back()) last += (last.empty() ? "" : ",") + f;
      EXPECT_EQ(last, c.message);
    } else {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
}

TEST_F(Tool, CompressedInputGivesTheSameRows) {
  const std::string want = pavik({kWatchlist, "-g", "symbol"}).out;
  const fs::path plain = file("w.csv", slurp(kWatchlist));
  auto sh = [](const std::string& cmd) { return std::system(cmd.c_str()); };
  const std::string p = plain.string();
  // Needs gzip and zstd on the PATH; any failure to make the files stops the test.
  ASSERT_EQ(sh("gzip -c '" + p + "' > '" + p + ".gz'"), 0);
  ASSERT_EQ(sh("zstd -q -c '" + p + "' > '" + p + ".zst'"), 0);
  // Two gzip members one after the other, as `cat a.gz b.gz` makes.
  ASSERT_EQ(sh("head -c 5000 '" + p + "' | gzip -c > '" + p +
               ".2.gz' && "
               "tail -c +5001 '" +
               p + "' | gzip -c >> '" + p + ".2.gz'"),
            0);
  for (const char* ext : {".gz", ".zst", ".2.gz"}) {
    SCOPED_TRACE(ext);
    const Result r = pavik({p + ext, "-g", "symbol"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
    const std::string bytes = slurp(p + ext);
    // Read from standard input, where there is no file name to go by, must still give the same
    // rows.
    const Result s = pavik({"-", "-g", "symbol"}, &bytes);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, want);
  }
  // Damaged files: an error, and the output left as it was.
  const std::string gz = slurp(p + ".gz"), zst = slurp(p + ".zst");
  std::string flipped = gz;
  // XOR with 0x55 changes one byte in the middle of the compressed data.
  flipped[flipped.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"truncated gzip", gz.substr(0, gz.size() / 2),
       "bad.csv: the gzip data ends early"},
      {"corrupt gzip", flipped, "bad.csv: corrupt gzip data"},
      {"gzip and garbage", gz + "garbage", "bad.csv: corrupt gzip data"},
      {"truncated zstd", zst.substr(0, zst.size() / 2),
       "bad.csv: the zstd data ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = file("out.csv", "precious\n");
    // Each damaged file is named bad.csv, so pavik must recognize the compression from its bytes.
    // The failed run must leave out.csv as it was.
    const Result r =
        pavik({file("bad.csv", c.bytes), "-g", "symbol", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(slurp(out), "precious\n");
  }
}

TEST_F(Tool, InputTextIsCopiedThroughAsItStands) {
  // Quoting is kept as it was: a quoted symbol stays quoted, and names the
  // same series as its unquoted spelling; a line break inside quotes stays,
  // and the lines after it are counted right.
  const std::string csv =
      "\"date\",\"sym\"\"bol\",close\r\n"
      "\"d1\",\"ACME\",\"10.5\"\r\n"
      "d2,ACME, 11.5 \r\n"
      "\"d\r\n3\",\"AC\"\"ME\",12\r\n"
      "d4,\"A,B\",13\n"
      "d5,\"ACME\",14";
  const fs::path data = file("data.csv", csv);
  // -p 3 sums the last two values of each series. ACME and the quoted "ACME" are one series (d1,
  // d2, d5), while AC"ME and A,B are series of their own.
  Result r = pavik({data, "-g", "sym\"bol", "-p", "3", "-m", "sum"});
  ASSERT_EQ(r.status, 0) << r.err;
  // d2 gets 10.5 + 11.5 = 22 and d5 gets 11.5 + 14 = 25.5. A row with too few values gets an empty
  // cell. Line ends become \n, but the \r\n inside quotes stays.
  EXPECT_EQ(r.out,
            "\"date\",\"sym\"\"bol\",close,sum\n"
            "\"d1\",\"ACME\",\"10.5\",\n"
            "d2,ACME, 11.5 ,22\n"
            "\"d\r\n3\",\"AC\"\"ME\",12,\n"
            "d4,\"A,B\",13,\n"
            "d5,\"ACME\",14,25.5\n");
  spit(data, csv + "\nd6,ACME,x\n");
  r = pavik({data, "-g", "sym\"bol"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("data.csv:8: column 'close': 'x' is not a number"),
            std::string::npos)
      << r.err;
}

TEST_F(Tool, CsvEdgeCases) {
  struct Case {
    const char* name;
    std::string csv;
    int status;
    const char* expected;  // the output, or a part of the message
  };
  // With -p 2 the sum is each row's own value, so a good case's whole output can be given.
  const Case cases[] = {
      {"no line end at the end", "close\n1\n2", 0, "close,sum\n1,1\n2,2\n"},
      {"CR line ends", "close\r1\r2\r", 0, "close,sum\n1,1\n2,2\n"},
      {"CRLF line ends", "close\r\n1\r\n2\r\n", 0, "close,sum\n1,1\n2,2\n"},
      {"byte-order mark and blank lines first", "\xEF\xBB\xBF\n\r\nclose\n1\n",
       0, "close,sum\n1,1\n"},
      {"quoted header and empty fields", "\"\",close,\n,1,\n", 0,
       "\"\",close,,sum\n,1,,1\n"},
      {"quoted empty value", "x,close\na,\"\"\n", 1,
       "data.csv:2: column 'close': '' is empty"},
      {"quote inside a field", "x,close\na\"b,1\n", 1,
       "data.csv:2: malformed CSV (a quote inside an unquoted field)"},
      {"text after a quote", "x,close\n\"a\" ,1\n", 1,
       "data.csv:2: malformed CSV (text after a closing quote)"},
      {"unclosed quote", "x,close\na,1\n\"b\n,2\n", 1,
       "data.csv:3: malformed CSV (a quoted field is not closed)"},
      {"too few fields", "x,close\na\n", 1,
       "data.csv:2: 1 fields, but the header has 2"},
      {"only a byte-order mark", "\xEF\xBB\xBF", 1,
       "data.csv: the file is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = pavik({file("data.csv", c.csv), "-p", "2", "-m", "sum"});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0)
      EXPECT_EQ(r.out, c.expected);
    else
      EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
  }
}

TEST_F(Tool, RowsCrossingBlockBoundariesAnywhere) {
  // Megabytes of rows of every shape, so that block boundaries (1 MiB from
  // a file, whatever a pipe gives) fall inside quotes, between CR and LF,
  // after a closing quote; each row must come out as its own text plus its
  // value.
  std::mt19937_64 rng(11);
  const char* ends[] = {"\n", "\r\n", "\r"};
  std::string csv = "name,close\r\n", want = "name,close,sum\n";
  auto piece = [&](size_t n) {
    // sizeof kChars - 1 leaves out the terminating NUL, so only the ten listed characters are
    // drawn.
    static const char kChars[] = "ab,\"\r\n xyz";
    std::string t;
    for (size_t i = 0; i < n; ++i) t += kChars[rng() % (sizeof kChars - 1)];
    return t;
  };
  while (csv.size() < (size_t{6} << 20)) {
    std::string name;
    switch (rng() % 4) {
      case 0: name = "plain"; break;
      case 1: name = ""; break;
      default: {  // quoted, with anything inside
        // One in three quoted names is 70000 characters long, so some fields run across the 1 MiB
        // blocks.
        std::string inner = piece(rng() % 3 == 0 ? 70000 : rng() % 40), q;
        // Doubles each quote, the CSV rule for a quote inside a quoted field.
        for (const char c : inner)
          q += c == '"' ? std::string("\"\"") : std::string(1, c);
        name = "\"" + q + "\"";
      }
    }
    const std::string value =
        std::to_string(rng() % 100000) + "." + std::to_string(rng() % 100);
    const std::string quoted_value =
        rng() % 5 == 0 ? "\"" + value + "\"" : value;
    const std::string row = name + "," + quoted_value;
    // Random LF, CRLF or CR line ends. The expected output always ends each row with \n, after the
    // row's text unchanged and its value.
    csv += row + ends[rng() % 3];
    float v = 0;
    std::from_chars(value.data(), value.data() + value.size(), v);
    want += row + "," + format(v) + "\n";
  }
  const fs::path data = file("data.csv", csv);
  Result r = pavik({data, "-p", "2", "-m", "sum"});
  ASSERT_EQ(r.status, 0) << r.err;
  // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print megabytes of both strings.
  EXPECT_TRUE(r.out == want) << "the output differs from the input's rows";
  // The same bytes through standard input, where the pipe sets where each read ends.
  r = pavik({"-", "-p", "2", "-m", "sum"}, &csv);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == want) << "the output differs from the input's rows";
}

TEST_F(Tool, DecimalCellsReadAsTheNearestFloat) {
  // With period 2 the window sum is 0 plus the entry, so `sum` echoes each
  // cell as pavik read it; std::from_chars is the reference.
  std::mt19937_64 rng(7);
  std::vector<std::string> cells;
  for (int i = 0; i < 20000; ++i) {
    // One cell in four is negative. The point goes before digit number point only when point is
    // between 1 and digits - 1, e.g. digits 3 and point 1 give "4.27". Otherwise the cell has no
    // point.
    std::string s = (rng() % 4 == 0) ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % 12);
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && point > 0) s += '.';
      s += static_cast<char>('0' + rng() % 10);
    }
    // One cell in ten gets an exponent from e-10 to e9.
    if (rng() % 10 == 0) {
      s += 'e';
      s += std::to_string(static_cast<int>(rng() % 20) - 10);
    }
    cells.push_back(s);
  }
  // Fixed edge cases: 16777216 and 16777217 around the largest run of exact integers, the float
  // maximum, the smallest subnormal, negative zero and a point at either end.
  for (const char* s :
       {"16777216", "16777217", "16777.217", "0.1", "3.4028235e38", "1e-45",
        "0.000000000001", "-0.00", "1.", ".5"})
    cells.push_back(s);
  // The edges of the short plain form (up to 8 characters after the sign):
  // 8 digits, the point first or last, the largest exact integer.
  for (const char* s :
       {"12345678", "99999999", "-16777216", "1677721.6", "1234567.",
        ".1234567", "-.5", "-5.", "00000000", "0.000001", "9.999999", "7"})
    cells.push_back(s);
  std::string csv = "close\n";
  for (const auto& c : cells) csv += c + "\n";
  const Result r =
      pavik({file("data.csv", csv), "-p", "2", "-m", "sum", "--marker", "raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = parse_simple_csv(r.out);
  ASSERT_EQ(rows.size(), cells.size() + 1);
  for (size_t i = 0; i < cells.size(); ++i) {
    float want = 0;
    std::from_chars(cells[i].data(), cells[i].data() + cells[i].size(), want);
    // The sum starts from +0, which turns a -0 entry into +0.
    const auto sum = static_cast<float>(0.0 + static_cast<double>(want));
    // Compared bit for bit, so a difference in the last place fails with the cell's text.
    ASSERT_EQ(bits(to_float(rows[i + 1][1])), bits(sum)) << cells[i];
  }
}

TEST_F(Tool, ProgressOnlyOnATerminal) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    int master = -1, slave = -1;
    // The pty's slave side becomes pavik's standard error. The test reads what was shown from the
    // master side after the run.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const auto in = make_pipe();
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<std::string> args{"-", "-o", (dir_ / "out.csv").string()};
    if (quiet) args.push_back("--quiet");
    const pid_t pid = start(args, in[0], null, slave);
    // The parent closes its copies of the slave and the pipe's read end, so only pavik holds them.
    close(in[0]), close(slave), close(null);
    // Work that takes more than a second: input that pauses.
    write_all(in[1], "date,close\nd1,1\n");
    // A 1.5 s pause, so the run lasts more than a second, which the comment above gives as the
    // work a progress line is for.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    write_all(in[1], "d2,2\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    write_all(in[1], "d3,3\n");
    close(in[1]);
    EXPECT_EQ(wait_for(pid), 0);
    std::string shown;
    char buf[4096];
    ssize_t n;
    // Once pavik's end of the terminal is closed, the read ends with an error or 0 and the loop
    // stops.
    while ((n = ::read(master, buf, sizeof buf)) > 0)
      shown.append(buf, static_cast<size_t>(n));
    close(master);
    if (quiet) {
      EXPECT_EQ(shown, "");
    } else {
      EXPECT_NE(shown.find("\rpavik: "), std::string::npos) << shown;
      EXPECT_NE(shown.find("B/s"), std::string::npos) << shown;
      // The run must end by returning to the start of the line and clearing it, so no progress
      // text is left on the terminal.
      EXPECT_TRUE(shown.ends_with("\r\x1B[K")) << shown;
    }
  }
  // Not a terminal: nothing.
  const Result r = pavik({kPrices, "-o", (dir_ / "out.csv").string()});
  EXPECT_EQ(r.err, "");
}

TEST_F(Tool, InputManyTimesItsMemoryStreams) {
  if (sanitized_build())
    GTEST_SKIP() << "the sanitizers' shadow memory counts in the peak RSS";
  // 4.5 times 96 MiB of input through a pipe; pavik's peak RSS must stay
  // within 64 MiB. Its address space is capped at 1 GiB only so that a
  // failure cannot take the machine's memory: what threads and arenas
  // reserve depends on the machine, so the bound is on the memory in use.
  constexpr int64_t kLimit = int64_t{96} << 20;
  constexpr int kSymbols = 5;
  std::vector<std::vector<float>> series(kSymbols);
  const auto in = make_pipe();
  const int out = open((dir_ / "out").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open((dir_ / "err").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // prlimit runs the command after "--" with its address space capped at 1 GiB; the rest of the
  // command is built by measured_pavik.
  std::vector<std::string> args{"--as=" + std::to_string(1 << 30), "--"};
  for (auto& a :
       measured_pavik(dir_ / "rss", {"-", "-g", "symbol", "--last", "-q"}))
    args.push_back(a);
  const pid_t pid = start(args, in[0], out, err, "prlimit");
  close(in[0]);
  int64_t written = 0;
  std::string chunk;
  uint64_t state = 1;
  int64_t row = 0;
  write_all(in[1], "date,symbol,close\n");
  // Writes until 4.5 times kLimit, 432 MiB, in chunks of 10000 rows.
  while (written < 9 * kLimit / 2) {
    chunk.clear();
    for (int i = 0; i < 10000; ++i, ++row) {
      // A linear congruential step; bits 40 and up give cents from 10000 to 14999, that is 100.00
      // to 149.99.
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Rows cycle through SYM0 to SYM4, and the date is row / 5, so each date appears once per
      // symbol.
      const int s = static_cast<int>(row % kSymbols);
      const auto cents = static_cast<int>(10000 + (state >> 40) % 5000);
      char line[64];
      const int len = std::snprintf(line, sizeof line, "%lld,SYM%d,%d.%02d\n",
                                    static_cast<long long>(row / kSymbols), s,
                                    cents / 100, cents % 100);
      chunk.append(line, static_cast<size_t>(len));
      // Dividing the exact integer cents by 100 is rounded once to the nearest float, the same
      // float a correct reading of the cell's text gives.
      series[static_cast<size_t>(s)].push_back(static_cast<float>(cents) /
                                               100.0f);
    }
    write_all(in[1], chunk);
    written += static_cast<int64_t>(chunk.size());
  }
  close(in[1]);
  const int status = wait_for(pid);
  close(out), close(err);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << slurp(dir_ / "err");
  // The peak RSS is read in KiB, so 64 << 10 is 64 MiB.
  EXPECT_LE(peak_rss_kib(dir_ / "rss"), 64L << 10) << "peak RSS in KiB";
  const auto rows = parse_simple_csv(slurp(dir_ / "out"));
  // With --last there is a header plus one row per symbol, in the order the symbols first appear.
  ASSERT_EQ(rows.size(), 1u + kSymbols);
  for (int s = 0; s < kSymbols; ++s) {
    const auto& got = rows[static_cast<size_t>(s) + 1];
    EXPECT_EQ(got[1], "SYM" + std::to_string(s));
    // Modes 1 to 4 (upper, lower, upper-pct, lower-pct) must match the library's last value with
    // period 20 and k 2 for each symbol's whole series.
    for (int32_t mode = 1; mode <= 4; ++mode)
      EXPECT_EQ(
          bits(to_float(got[2 + static_cast<size_t>(mode)])),
          bits(run(series[static_cast<size_t>(s)], 20, 2.0f, mode).back()))
          << s << " " << mode;
  }
}

}  // namespace
