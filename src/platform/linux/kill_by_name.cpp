// Ends every process whose executable has a given file name, by a scan of /proc (no shell).
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>

#include "platform/linux/linux_platform.hpp"

namespace korven::platform::linux_impl {
namespace {

std::optional<pid_t> parse_pid(std::string_view name) {
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc{} || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

// The executable's file name; the kernel appends " (deleted)" once the file was replaced.
std::optional<std::string> executable_name(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string target(4096, '\0');
  const ssize_t length = ::readlink((proc + "/exe").c_str(), target.data(), target.size());
  if (length > 0) {
    target.resize(static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
    return std::filesystem::path(target).filename().string();
  }
  // Kernel threads have no executable; processes of other users hide it from the unprivileged.
  // The command name then still tells (the kernel keeps its first 15 bytes).
  std::ifstream comm(proc + "/comm");
  std::string name;
  if (comm && std::getline(comm, name) && !name.empty()) return name;
  return std::nullopt;
}

}  // namespace

Result<int> LinuxPlatform::kill_by_executable_name(std::string_view file_name) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return failure(errno_text(errno));
  const pid_t self = ::getpid();
  const std::string wanted(file_name);
  int signalled = 0;
  while (const dirent* entry = ::readdir(proc.get())) {
    const auto pid = parse_pid(entry->d_name);
    if (!pid || *pid == self) continue;
    const auto name = executable_name(*pid);
    if (!name) continue;
    const bool same = *name == wanted || (name->size() == 15 && wanted.size() > 15 && wanted.starts_with(*name));
    if (same && ::kill(*pid, SIGKILL) == 0) ++signalled;
  }
  return signalled;
}

}  // namespace korven::platform::linux_impl
