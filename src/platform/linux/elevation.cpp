// Administrator check and the elevated relaunch through pkexec.
//
// pkexec waits for the program it runs, so its exit cannot tell us that the elevated copy has
// started. Instead the copy is given the path of a FIFO in the environment and writes one byte
// into it as soon as it runs (acknowledge_relaunch); pkexec ending first means it was refused.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "platform/linux/linux_platform.hpp"
#include "platform/linux/unique_fd.hpp"

extern char** environ;

namespace korven::platform::linux_impl {
namespace {

constexpr const char* kNotifyVariable = "KORVEN_ELEVATION_NOTIFY";

// What a graphical program needs to reach the user's display and session bus; pkexec clears
// the environment, so these are passed on through env(1).
constexpr const char* kDisplayVariables[] = {
    "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
    "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "GDK_BACKEND", "LANG",
};

class FifoPath {
 public:
  explicit FifoPath(std::filesystem::path path) : path_(std::move(path)) {}
  ~FifoPath() { ::unlink(path_.c_str()); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string random_suffix() {
  std::random_device device;
  return std::to_string(device()) + std::to_string(device());
}

}  // namespace

bool LinuxPlatform::is_administrator() { return ::geteuid() == 0; }

void LinuxPlatform::acknowledge_relaunch() {
  const char* fifo = std::getenv(kNotifyVariable);
  if (fifo == nullptr) return;
  const std::string path = fifo;
  ::unsetenv(kNotifyVariable);  // not for our own children
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd) (void)!::write(fd.get(), "1", 1);
}

RelaunchOutcome LinuxPlatform::relaunch_elevated(const std::filesystem::path& executable,
                                                 std::span<const std::string> args) {
  auto base = runtime_dir();
  if (!base) return RelaunchOutcome::Unavailable;
  FifoPath fifo(*base / ("korven-elevation-" + std::to_string(::getpid()) + "-" + random_suffix()));
  if (::mkfifo(fifo.path().c_str(), 0622) != 0) return RelaunchOutcome::Unavailable;
  // pkexec's umask may narrow the mode; the elevated copy runs as root and can write anyway.
  UniqueFd reader(::open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // Keep a writer of our own so the reader never sees end-of-file before the copy writes.
  UniqueFd keep_open(::open(fifo.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!reader || !keep_open) return RelaunchOutcome::Unavailable;

  std::vector<std::string> words = {"pkexec", "env"};
  for (const char* name : kDisplayVariables)
    if (const char* value = std::getenv(name)) words.push_back(std::string(name) + "=" + value);
  if (std::getenv("XAUTHORITY") == nullptr)
    if (const char* home = std::getenv("HOME"))
      words.push_back(std::string("XAUTHORITY=") + home + "/.Xauthority");
  words.push_back(std::string(kNotifyVariable) + "=" + fifo.path().string());
  words.push_back(executable.string());
  words.insert(words.end(), args.begin(), args.end());

  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (::posix_spawnp(&pid, "pkexec", nullptr, nullptr, argv.data(), environ) != 0)
    return RelaunchOutcome::Unavailable;

  // Wait for the copy's byte, or for pkexec to end without it (declined, no agent, failure).
  for (;;) {
    pollfd watch{.fd = reader.get(), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&watch, 1, 100);
    if (ready > 0 && (watch.revents & POLLIN) != 0) {
      char byte = 0;
      if (::read(reader.get(), &byte, 1) == 1) return RelaunchOutcome::Started;
    }
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) {
      char byte = 0;  // the copy may have written just before pkexec returned
      if (::read(reader.get(), &byte, 1) == 1) return RelaunchOutcome::Started;
      // 127 with "command not found"-like failures of pkexec itself means it cannot elevate here.
      return RelaunchOutcome::Refused;
    }
  }
}

}  // namespace korven::platform::linux_impl
