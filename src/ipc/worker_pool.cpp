#include "ipc/worker_pool.hpp"

namespace korven::ipc {

WorkerPool::~WorkerPool() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  threads.clear();  // joins
}

void WorkerPool::post(std::move_only_function<void()> job) {
  std::lock_guard guard(lock_);
  queue_.push_back(std::move(job));
  // Every queued job needs an idle thread of its own; otherwise it would wait behind a busy one.
  if (idle_ >= queue_.size())
    wake_.notify_one();
  else
    threads_.emplace_back([this] { run(); });
}

std::size_t WorkerPool::threads_started() {
  std::lock_guard guard(lock_);
  return threads_.size();
}

void WorkerPool::run() {
  std::unique_lock guard(lock_);
  for (;;) {
    ++idle_;
    wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    guard.unlock();
    job();
    job = nullptr;  // whatever the job held goes before the thread waits again
    guard.lock();
  }
}

}  // namespace korven::ipc
