#pragma once
// Threads that run asynchronous commands. A job never waits for another to finish: when no
// thread is idle, a new one starts, so any number of calls are in flight at once.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korven::ipc {

class WorkerPool {
 public:
  WorkerPool() = default;
  ~WorkerPool();  // runs what is queued, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::move_only_function<void()> job);

  // How many threads were started so far (each stays for later jobs once idle).
  std::size_t threads_started();

 private:
  void run();

  std::mutex lock_;  // guards everything below
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> queue_;
  std::size_t idle_ = 0;  // threads waiting for a job
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace korven::ipc
