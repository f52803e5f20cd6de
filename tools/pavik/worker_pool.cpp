/*
 * Hands out numbered jobs in index order from next_, under one mutex. Helper threads, wait and
 * finish all take jobs through take_one, which runs the job unlocked and then marks it in done_.
 * round_ counts start calls so that each idle helper wakes once for every new set of jobs.
 * closing_ ends the helpers in the destructor.
 */
#include "worker_pool.h"

#include <system_error>

#include "signals.h"

namespace pavik {

WorkerPool::WorkerPool(size_t helpers) {
  const SignalsHeld held;  // the threads inherit the mask
  try {
    // If creating a thread throws, the threads already created are kept.
    for (size_t i = 0; i < helpers; ++i)
      threads_.emplace_back([this] { help(); });
  } catch (const std::system_error&) {
  }
}

WorkerPool::~WorkerPool() {
  // Runs the remaining jobs before closing, so helpers never exit with jobs left.
  finish();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  started_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::start(size_t count, std::function<void(size_t)> job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    count_ = count;
    next_ = 0;
    done_.assign(count, 0);
    ++round_;
  }
  started_.notify_all();
}

// Runs the next job not yet taken; the lock is not held while it runs.
void WorkerPool::take_one(std::unique_lock<std::mutex>& lock) {
  const size_t i = next_++;
  ++running_;
  lock.unlock();
  job_(i);
  lock.lock();
  done_[i] = 1;
  --running_;
  finished_.notify_all();
}

void WorkerPool::wait(size_t i) {
  std::unique_lock lock(mutex_);
  while (!done_[i]) {
    // When job i has not been taken yet, the caller runs it itself instead of waiting.
    if (next_ <= i)
      take_one(lock);
    else
      finished_.wait(lock);
  }
}

void WorkerPool::finish() {
  std::unique_lock lock(mutex_);
  while (next_ < count_) take_one(lock);
  finished_.wait(lock, [&] { return running_ == 0; });
}

void WorkerPool::help() {
  std::unique_lock lock(mutex_);
  uint64_t seen = 0;
  for (;;) {
    started_.wait(lock, [&] { return closing_ || round_ != seen; });
    if (closing_) return;
    seen = round_;
    while (round_ == seen && next_ < count_) take_one(lock);
  }
}

}  // namespace pavik
