#pragma once
// pidfd calls through syscall(2): glibc 2.36's <sys/pidfd.h> declares them without C linkage.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korven::platform::linux_impl {

inline int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }

inline int signal_pidfd(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

}  // namespace korven::platform::linux_impl
