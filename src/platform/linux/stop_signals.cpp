// The signals that ask the program to end, turned into a call on an ordinary thread: the handler
// only writes a byte into a pipe, so the stop itself may take locks and wait.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/linux/native_platform.hpp"

namespace korven::platform::linux_impl {
namespace {

int stop_pipe_writer = -1;

extern "C" void note_stop_signal(int) {
  const int saved = errno;
  (void)!::write(stop_pipe_writer, "s", 1);
  errno = saved;
}

}  // namespace

Result<void> LinuxPlatform::on_stop_signal(std::function<void()> handler) {
  if (stop_pipe_writer >= 0) return failure("a stop signal handler is already installed");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return failure(errno_text(errno));
  // The reader blocks; only the signal handler's end must never block.
  (void)::fcntl(ends[0], F_SETFL, 0);
  stop_pipe_writer = ends[1];
  std::thread([reader = ends[0], handler = std::move(handler)] {
    char byte = 0;
    while (::read(reader, &byte, 1) < 0 && errno == EINTR) {
    }
    handler();
  }).detach();

  struct sigaction action{};
  action.sa_handler = note_stop_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    if (::sigaction(signal, &action, nullptr) != 0) return failure(errno_text(errno));
  return {};
}

}  // namespace korven::platform::linux_impl
