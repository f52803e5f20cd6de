// Running pavik as a process, for the tool's tests: its exit status,
// standard output and standard error, with fixture files in a fresh folder.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

extern char** environ;

namespace pavik_test {
namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out, err;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pavik-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts `program` (pavik when empty) with `args` and the given standard
  // input, output and error descriptors.
  static pid_t start(const std::vector<std::string>& args, int in, int out,
                     int err, const std::string& program = "") {
    std::vector<std::string> argv_s{program.empty() ? PAVIK_BINARY : program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_adddup2(&fa, err, 2);
    pid_t pid = 0;
    const int rc =
        posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(rc, 0) << argv[0];
    return pid;
  }

  // The raw wait status of a started process.
  static int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  // The arguments that run pavik with `args` under GNU time, which writes
  // its peak RSS in KiB to `report` (read by peak_rss_kib). A process
  // started from this one would count this one's peak too: the kernel
  // carries a peak across exec, and posix_spawn shares this memory until
  // then; time's fork gives pavik a count of its own.
  static std::vector<std::string> measured_pavik(
      const fs::path& report, const std::vector<std::string>& args) {
    std::vector<std::string> all{"/usr/bin/time", "-f",        "%M", "-o",
                                 report,          PAVIK_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  // No report reads as more than any bound.
  static long peak_rss_kib(const fs::path& report) {
    const std::string text = slurp(report);  // last line: the figure
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return LONG_MAX;
    const size_t start = text.find_last_of('\n', end);
    return std::stol(text.substr(start == std::string::npos ? 0 : start + 1));
  }

  // Runs pavik with `args`, standard input from `input` if given.
  Result pavik(const std::vector<std::string>& args,
               const std::string* input = nullptr) {
    const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr",
                   in = dir_ / ".stdin";
    spit(in, input ? *input : "");
    const int in_fd = open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int out_fd =
        open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd =
        open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int status = wait_for(start(args, in_fd, out_fd, err_fd));
    close(in_fd), close(out_fd), close(err_fd);
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out),
             slurp(err)};
    fs::remove(out), fs::remove(err), fs::remove(in);
    return r;
  }

  fs::path file(const std::string& name, const std::string& text) {
    spit(dir_ / name, text);
    return dir_ / name;
  }

  std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

inline std::vector<std::vector<std::string>> parse_simple_csv(
    const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream l(line);
    while (std::getline(l, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

inline float to_float(const std::string& s) {
  float v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == s.data() + s.size())
      << "'" << s << "'";
  return v;
}

inline const std::string kPrices = PAVIK_EXAMPLES "/prices.csv";
inline const std::string kWatchlist = PAVIK_EXAMPLES "/watchlist.csv";

}  // namespace pavik_test
