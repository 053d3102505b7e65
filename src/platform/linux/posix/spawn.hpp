#pragma once
// The one way this program starts another: posix_spawn with a table of the child's descriptors,
// and the one reaper for children nobody waits for.
#include <sys/types.h>

#include <string>
#include <vector>

#include "result.hpp"

namespace korven::platform::linux_impl {

// One descriptor of the child: a copy of one of ours, or the null device opened for writing.
struct ChildDescriptor {
  int child_fd;
  int parent_fd = -1;  // -1: the null device
};

struct SpawnRequest {
  std::string program{};            // a path; with `search_path`, a name looked up in PATH too
  std::vector<std::string> args{};  // without the program itself
  // Set in the child in this order; every other descriptor of ours is close-on-exec.
  std::vector<ChildDescriptor> descriptors{};
  bool search_path = false;
  bool empty_environment = false;  // else the child inherits ours
};

// The child's id; a program that cannot be run is a failure here (glibc reports a failed exec
// as posix_spawn's result).
Result<pid_t> spawn(const SpawnRequest& request);

// Reaps `pid` whenever it ends, so a child nobody waits for never lingers as a zombie.
void reap_when_ended(pid_t pid);

}  // namespace korven::platform::linux_impl
