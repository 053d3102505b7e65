#include "engine_helper/engines.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/linux/error_text.hpp"
#include "platform/linux/posix/pidfd.hpp"
#include "vpn/engine_runner.hpp"

extern char** environ;

namespace korven::engine_helper {
namespace {

using platform::linux_impl::errno_text;

int decode_wait_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Writes all of `content` to `fd`; system calls only, for the child between fork and exec.
bool write_fully(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Empties `folder` without following a link: every step is relative to an open folder, a
// subfolder is entered only through O_NOFOLLOW, and a link is removed, never its target.
void remove_contents(int folder) {
  const int listing = ::dup(folder);
  if (listing < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing), ::closedir);
  if (!entries) {
    ::close(listing);
    return;
  }
  ::rewinddir(entries.get());
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(folder, entry->d_name, 0) == 0 || errno != EISDIR) continue;
    UniqueFd subfolder(::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!subfolder) continue;
    (void)::fchmod(subfolder.get(), 0700);  // its owner may always empty it
    remove_contents(subfolder.get());
    ::unlinkat(folder, entry->d_name, AT_REMOVEDIR);
  }
}

// Ends the engine and everything it started that stayed in its process group. The group is the
// engine's pid, still ours (unreaped) here, so it names nobody else's processes.
void end_group(pid_t engine, int pidfd) {
  ::kill(-engine, SIGKILL);
  (void)platform::linux_impl::signal_pidfd(pidfd, SIGKILL);
}

// Exits of earlier engines the program has not asked about, kept for its later questions.
constexpr std::size_t kKeptExits = 16;

// The document in a sealed in-memory file: what the engine reads can no longer change, and no
// copy of it lies on any disk.
Result<UniqueFd> sealed_document(std::string_view document) {
  UniqueFd file(::memfd_create("korven-engine-document", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file) return failure(errno_text(errno));
  if (!write_fully(file.get(), document)) return failure(errno_text(errno));
  if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0)
    return failure(errno_text(errno));
  if (::lseek(file.get(), 0, SEEK_SET) != 0) return failure(errno_text(errno));
  return file;
}

}  // namespace

Engines::Engines(std::filesystem::path engine, UniqueFd folder, std::optional<EngineUser> user)
    : engine_(std::move(engine)), folder_(std::move(folder)), user_(std::move(user)) {}

Engines::~Engines() {
  end_running();
  // What the engines left there is the engine user's: removed with that user's rights alone.
  if (!user_) {
    remove_contents(folder_.get());
    return;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {  // the helper has one thread: the child may use the C library freely
    if (!become(*user_, false)) ::_exit(1);
    remove_contents(folder_.get());
    ::_exit(0);
  }
  while (pid > 0 && ::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void Engines::end_running() {
  for (auto& [id, engine] : engines_) {
    if (engine.exit_status) continue;
    end_group(engine.pid, engine.pidfd.get());
    int status = 0;
    while (::waitpid(engine.pid, &status, 0) < 0 && errno == EINTR) {
    }
    engine.exit_status = decode_wait_status(status);
  }
}

void Engines::forget_old_exits() {
  std::size_t exits = 0;
  for (auto it = engines_.rbegin(); it != engines_.rend();) {
    if (it->second.exit_status && ++exits > kKeptExits)
      it = decltype(it)(engines_.erase(std::next(it).base()));
    else
      ++it;
  }
}

Result<long long> Engines::start(std::string_view document, UniqueFd log) {
  // One engine per connection: a start replaces the engine before it.
  end_running();
  forget_old_exits();
  auto input = sealed_document(document);
  if (!input) return failure(input.error());

  // The child reports a failed step before the exec through this pipe; a clean exec closes it
  // unseen.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return failure(errno_text(errno));
  UniqueFd report_reader(report[0]), report_writer(report[1]);
  UniqueFd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_device) return failure(errno_text(errno));

  const std::string program = engine_.string();
  // sing-box reads its document from standard input when told "stdin".
  std::vector<std::string> words = vpn::engine_arguments("stdin");
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return failure(errno_text(errno));
  if (pid == 0) {
    // Everything here was prepared before the fork: only system calls until the exec.
    const auto give_up = [&] {
      const int error = errno;
      (void)!::write(report_writer.get(), &error, sizeof error);
      ::_exit(127);
    };
    // A group of its own, so that what it starts ends with it.
    if (::setpgid(0, 0) != 0) give_up();
    if (user_ && !become(*user_, true)) give_up();
    // The helper ending for any reason, SIGKILL included, ends the engine too. After the change
    // of user, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(input->get(), STDIN_FILENO);  // never the socket to the program
    ::dup2(null_device.get(), STDOUT_FILENO);
    if (log)
      ::dup2(log.get(), STDERR_FILENO);
    else
      ::dup2(null_device.get(), STDERR_FILENO);
    // The folder only through the descriptor: its path runs through folders only root may enter.
    if (::fchdir(folder_.get()) != 0) give_up();
    ::execve(program.c_str(), argv.data(), environ);
    give_up();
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
    ::kill(-pid, SIGKILL);  // still our unreaped child: the pid cannot have been reused
    ::kill(pid, SIGKILL);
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
      // Seen ended but not yet reaped, its pid still names its group: what it started goes too.
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(engine.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == engine.pid) {
        ::kill(-engine.pid, SIGKILL);
        int status = 0;
        if (::waitpid(engine.pid, &status, 0) == engine.pid) engine.exit_status = decode_wait_status(status);
      }
    }
    if (engine.exit_status && engine.released)
      it = engines_.erase(it);
    else
      ++it;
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
  ::kill(-it->second.pid, SIGKILL);  // what it started, while its pid is still ours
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
