#include "engine_helper/engines.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/errno_text.hpp"
#include "platform/linux/pidfd.hpp"
#include "platform/linux/write_all.hpp"

extern char** environ;

namespace korven::engine_helper {
namespace {

using platform::linux_impl::errno_text;

int decode_wait_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

Result<void> write_new_file(const std::filesystem::path& file, std::string_view content) {
  // A fresh name in a folder only root can write: O_EXCL | O_NOFOLLOW guard against surprises.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return failure(errno_text(errno));
  return platform::linux_impl::write_all(fd.get(), content);
}

}  // namespace

Engines::Engines(std::filesystem::path engine, std::filesystem::path folder)
    : engine_(std::move(engine)), folder_(std::move(folder)) {}

Engines::~Engines() {
  for (auto& [id, engine] : engines_) {
    if (engine.exit_status) continue;
    (void)platform::linux_impl::signal_pidfd(engine.pidfd.get(), SIGKILL);
    while (::waitpid(engine.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

Result<long long> Engines::start(std::string_view document, UniqueFd log) {
  const std::filesystem::path config = folder_ / ("config-" + std::to_string(next_document_++) + ".json");
  if (auto written = write_new_file(config, document); !written) return failure(written.error());

  // The child reports a failed exec through this pipe; a clean exec closes it unseen.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return failure(errno_text(errno));
  UniqueFd report_reader(report[0]), report_writer(report[1]);
  UniqueFd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_device) return failure(errno_text(errno));

  const std::string program = engine_.string();
  const std::string config_text = config.string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("run"),
                             const_cast<char*>("-c"), const_cast<char*>(config_text.c_str()), nullptr};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return failure(errno_text(errno));
  if (pid == 0) {
    // The helper ending for any reason, SIGKILL included, ends the engine too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(null_device.get(), STDIN_FILENO);  // never the socket to the program
    ::dup2(null_device.get(), STDOUT_FILENO);
    if (log) ::dup2(log.get(), STDERR_FILENO);
    else ::dup2(null_device.get(), STDERR_FILENO);
    if (::chdir(folder_.c_str()) != 0) {
      const int error = errno;
      (void)!::write(report_writer.get(), &error, sizeof error);
      ::_exit(127);
    }
    ::execve(program.c_str(), argv.data(), environ);
    const int error = errno;
    (void)!::write(report_writer.get(), &error, sizeof error);
    ::_exit(127);
  }
  report_writer.reset();
  int exec_error = 0;
  ssize_t got = 0;
  do got = ::read(report_reader.get(), &exec_error, sizeof exec_error);
  while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return failure(errno_text(exec_error));
  }
  UniqueFd pidfd(platform::linux_impl::open_pidfd(pid));
  if (!pidfd) {
    const int error = errno;
    ::kill(pid, SIGKILL);  // still our unreaped child: the pid cannot have been reused
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return failure(errno_text(error));
  }
  // The pid names the engine: it stays ours (unreaped) until the entry goes.
  engines_.emplace(pid, Engine{pid, std::move(pidfd), std::nullopt});
  return pid;
}

void Engines::reap() {
  for (auto it = engines_.begin(); it != engines_.end();) {
    Engine& engine = it->second;
    if (!engine.exit_status) {
      int status = 0;
      if (::waitpid(engine.pid, &status, WNOHANG) == engine.pid) engine.exit_status = decode_wait_status(status);
    }
    if (engine.exit_status && engine.released) it = engines_.erase(it);
    else ++it;
  }
}

Result<std::optional<int>> Engines::poll(long long id) {
  reap();
  const auto it = engines_.find(id);
  if (it == engines_.end()) return failure("no engine " + std::to_string(id));
  return it->second.exit_status;
}

Result<void> Engines::kill(long long id) {
  const auto it = engines_.find(id);
  if (it == engines_.end()) return failure("no engine " + std::to_string(id));
  if (it->second.exit_status) return {};
  if (platform::linux_impl::signal_pidfd(it->second.pidfd.get(), SIGKILL) != 0 && errno != ESRCH)
    return failure(errno_text(errno));
  return {};
}

void Engines::release(long long id) {
  if (const auto it = engines_.find(id); it != engines_.end()) it->second.released = true;
  reap();
}

std::map<long long, int> Engines::running_pidfds() const {
  std::map<long long, int> running;
  for (const auto& [id, engine] : engines_)
    if (!engine.exit_status) running.emplace(id, engine.pidfd.get());
  return running;
}

}  // namespace korven::engine_helper
