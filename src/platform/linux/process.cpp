// Child processes: launch with the engine's stream wiring, exit query, kill, wait.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/linux/native_platform.hpp"
#include "platform/linux/output_file.hpp"
#include "platform/linux/posix/spawn.hpp"
#include "platform/linux/posix/unique_fd.hpp"

namespace korven::platform::linux_impl {

namespace {

int decode_wait_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class LinuxChildProcess final : public ChildProcess {
 public:
  explicit LinuxChildProcess(pid_t pid) : pid_(pid) {}
  ~LinuxChildProcess() override {
    if (!exit_status_ && !released_) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
  }

  int pid() const override { return pid_; }

  Result<std::optional<int>> try_exit_status() override {
    if (exit_status_) return exit_status_;
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got < 0) return failure(errno_text(errno));
    if (got == 0) return std::optional<int>{};
    exit_status_ = decode_wait_status(status);
    return exit_status_;
  }

  Result<void> kill() override {
    if (exit_status_) return {};
    if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return failure(errno_text(errno));
    return {};
  }

  Result<void> stop() override {
    if (exit_status_) return {};
    if (::kill(pid_, SIGTERM) != 0 && errno != ESRCH) return failure(errno_text(errno));
    // Still our unreaped child, so the pid cannot name another process meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    while (std::chrono::steady_clock::now() < deadline) {
      auto status = try_exit_status();
      if (!status) return failure(status.error());
      if (status->has_value()) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (auto killed = kill(); !killed) return killed;
    if (auto waited = wait(); !waited) return failure(waited.error());
    return {};
  }

  void release() override {
    if (released_) return;
    released_ = true;
    if (exit_status_) return;
    // No longer ours to end, but still our child: reap it whenever it ends.
    reap_when_ended(pid_);
  }

  Result<int> wait() override {
    if (exit_status_) return *exit_status_;
    int status = 0;
    for (;;) {
      if (::waitpid(pid_, &status, 0) >= 0) break;
      if (errno != EINTR) return failure(errno_text(errno));
    }
    exit_status_ = decode_wait_status(status);
    return *exit_status_;
  }

 private:
  pid_t pid_;
  std::optional<int> exit_status_;  // set once reaped; the pid is not ours to signal after that
  bool released_ = false;
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> LinuxPlatform::launch(const LaunchOptions& options) {
  // Standard input stays inherited; standard output goes to the null device.
  SpawnRequest request{.program = options.program.string(), .args = options.args};
  request.descriptors.push_back({.child_fd = STDOUT_FILENO});
  if (options.stderr_sink != nullptr)
    request.descriptors.push_back(
        {.child_fd = STDERR_FILENO, .parent_fd = output_file_descriptor(*options.stderr_sink)});
  auto pid = spawn(request);
  if (!pid) return failure(pid.error());
  return std::unique_ptr<ChildProcess>(std::make_unique<LinuxChildProcess>(*pid));
}

}  // namespace korven::platform::linux_impl
