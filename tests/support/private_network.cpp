// Run as root, every test process gets a network namespace of its own with loopback alone,
// before any test starts: connections made as root install the block of traffic outside the
// tunnel and the engine's routes, which must never reach the machine's own network. Tests use
// loopback only, so nothing else changes.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void bring_loopback_up() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    (void)::ioctl(fd, SIOCSIFFLAGS, &request);
  }
  ::close(fd);
}

const bool kPrivateNetwork = [] {
  if (::geteuid() != 0) return false;
  if (::unshare(CLONE_NEWNET) != 0) {
    std::fputs("korven_tests: no private network namespace; tests as root share the machine's\n", stderr);
    return false;
  }
  bring_loopback_up();
  return true;
}();

}  // namespace
