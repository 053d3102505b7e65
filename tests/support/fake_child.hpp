#pragma once
// A child process whose life the test decides: it reports "running" for a given number of exit
// queries and then "ended", or ends when killed.
#include <atomic>
#include <memory>

#include "platform/process.hpp"

namespace korven::testing {

struct FakeChildControl {
  std::atomic<int> queries_until_exit{1 << 30};  // running answers left before it ends by itself
  std::atomic<bool> ended{false};
  std::atomic<bool> killed{false};
  std::atomic<bool> released{false};
  std::atomic<bool> query_fails{false};
  std::atomic<int> exit_code{0};
};

class FakeChild final : public platform::ChildProcess {
 public:
  explicit FakeChild(std::shared_ptr<FakeChildControl> control) : control_(std::move(control)) {}

  int pid() const override { return 0; }
  Result<std::optional<int>> try_exit_status() override {
    if (control_->query_fails) return failure("No child processes (os error 10)");
    if (!control_->ended && control_->queries_until_exit.fetch_sub(1) <= 0) control_->ended = true;
    if (control_->ended) return std::optional<int>(control_->exit_code.load());
    return std::optional<int>();
  }
  Result<void> kill() override {
    if (!control_->ended) {
      control_->killed = true;
      control_->exit_code = 137;
      control_->ended = true;
    }
    return {};
  }
  Result<int> wait() override { return control_->exit_code.load(); }
  void release() override { control_->released = true; }

 private:
  std::shared_ptr<FakeChildControl> control_;
};

}  // namespace korven::testing
