// A few threads kept for the whole run, to which the caller hands a set of
// numbered jobs at a time. The caller may wait for one job (taking jobs on
// itself while they have not started) and use its result while the threads
// go on with the later ones.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pavik {

class WorkerPool {
 public:
  // `helpers` threads besides the caller. A process short of memory or
  // address space may get fewer, or none: the caller then does every job.
  explicit WorkerPool(size_t helpers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts job(0) to job(count - 1), each to run once, taken in that order.
  // The jobs of the previous start must be finished. Jobs must not throw.
  void start(size_t count, std::function<void(size_t)> job);
  // Returns when job i is done.
  void wait(size_t i);
  // Returns when every job started is done.
  void finish();

 private:
  void help();
  void take_one(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable started_, finished_;
  std::function<void(size_t)> job_;
  size_t count_ = 0, next_ = 0, running_ = 0;
  std::vector<char> done_;
  uint64_t round_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pavik
