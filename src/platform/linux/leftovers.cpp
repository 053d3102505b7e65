// Ends the processes of one executable file, found by device and inode and signalled by pidfd:
// never another program that merely shares the name, never a pid reused since the scan.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/error_text.hpp"
#include "platform/linux/leftovers.hpp"
#include "platform/linux/posix/pidfd.hpp"
#include "platform/linux/posix/unique_fd.hpp"

namespace korven::platform::linux_impl {
namespace {

std::optional<pid_t> parse_pid(std::string_view name) {
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc{} || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

bool runs_file(pid_t pid, const struct stat& file) {
  struct stat running{};
  // stat follows /proc/PID/exe to the inode the process was started from, deleted or not.
  if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &running) != 0) return false;
  return running.st_dev == file.st_dev && running.st_ino == file.st_ino;
}

// The real user of a process, from the Uid line of its status.
std::optional<uid_t> real_user(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Uid:")) continue;
    const auto start = line.find_first_not_of(" \t", 4);
    if (start == std::string::npos) return std::nullopt;
    uid_t user = 0;
    const auto [end, error] = std::from_chars(line.data() + start, line.data() + line.size(), user);
    return error == std::errc{} ? std::optional<uid_t>(user) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Result<int> end_processes_of(const std::filesystem::path& executable, std::optional<uid_t> owner, int signal) {
  struct stat file{};
  if (::stat(executable.c_str(), &file) != 0) return failure(errno_text(errno));
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return failure(errno_text(errno));
  const pid_t self = ::getpid();
  int signalled = 0;
  while (const dirent* entry = ::readdir(proc.get())) {
    const auto pid = parse_pid(entry->d_name);
    if (!pid || *pid == self) continue;
    // The pidfd first: if the process it names is still alive after the match, the pid was not
    // reused in between and the match was about this very process.
    UniqueFd pidfd(open_pidfd(*pid));
    if (!pidfd || !runs_file(*pid, file)) continue;
    if (owner && real_user(*pid) != owner) continue;
    if (signal_pidfd(pidfd.get(), 0) != 0) continue;
    if (signal == 0 || signal_pidfd(pidfd.get(), signal) == 0) ++signalled;
  }
  return signalled;
}

}  // namespace korven::platform::linux_impl
