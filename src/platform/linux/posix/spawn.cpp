/*
 * Starts child processes through posix_spawn and reaps those nobody waits for. A request's
 * descriptor table becomes file actions and its strings become argv; one spawn call then answers
 * the pid or the error's text. The reaper shares no state with this and needs only the pid.
 */
#include "platform/linux/posix/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/linux/error_text.hpp"

extern char** environ;

namespace korven::platform::linux_impl {
namespace {

// RAII for the spawn's file actions.
struct FileActions {
  posix_spawn_file_actions_t actions{};
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  // A copy would destroy the same actions twice.
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

}  // namespace

Result<pid_t> spawn(const SpawnRequest& request) {
  FileActions files;
  // Order matters: 1 from 5, then 2 from 1, sends both streams to 5.
  for (const ChildDescriptor& descriptor : request.descriptors) {
    const int error =
        descriptor.parent_fd < 0
            ? posix_spawn_file_actions_addopen(&files.actions, descriptor.child_fd, "/dev/null", O_WRONLY, 0)
            : posix_spawn_file_actions_adddup2(&files.actions, descriptor.parent_fd, descriptor.child_fd);
    if (error != 0) return failure(errno_text(error));
  }
  std::vector<char*> argv;
  // argv borrows the request's strings, which must stay unchanged until the spawn call returns.
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const std::string& arg : request.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  char* no_environment[] = {nullptr};
  char** environment = request.empty_environment ? no_environment : environ;

  pid_t pid = 0;
  // posix_spawn returns the error number itself, so errno is not consulted.
  const int error = request.search_path
                        ? ::posix_spawnp(&pid, argv[0], &files.actions, nullptr, argv.data(), environment)
                        : ::posix_spawn(&pid, argv[0], &files.actions, nullptr, argv.data(), environment);
  if (error != 0) return failure(errno_text(error));
  return pid;
}

// Nothing else may wait for `pid` after this call: whichever wait comes first takes the exit
// status.
void reap_when_ended(pid_t pid) {
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace korven::platform::linux_impl
