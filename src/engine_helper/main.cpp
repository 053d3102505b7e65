// korven-engine-helper: the one part of KORVEN that runs as root. The program, running as the
// logged-in user, starts it once through pkexec with one end of a socket pair as its standard
// input, or (`--service`) connects to the system service that starts one helper per connection
// with that connection as its standard input; it asks it over that socket (protocol in platform/linux/helper_channel.hpp) to clear
// leftovers of the engine, start the engine on a document it hands over, report its state and
// stop it. Nothing the user set reaches it: the environment is replaced, it opens no path the
// program names (the engine is the file beside the helper, the document is copied into a
// folder of the helper's own, the engine's log arrives as an open descriptor). It ends, and
// ends its engines, when the program's end of the socket closes. As a service, where no password
// was asked for, it first checks who connected (service_peer.hpp) and runs the engine as that
// user, with the network capabilities alone (engine_user.hpp).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine_helper/engine_user.hpp"
#include "engine_helper/engines.hpp"
#include "engine_helper/service_peer.hpp"
#include "engine_helper/traffic_guard.hpp"
#include "platform/linux/errno_text.hpp"
#include "platform/linux/helper_channel.hpp"
#include "platform/linux/leftovers.hpp"

namespace korven::engine_helper {
namespace {

using platform::linux_impl::HelperChannel;
using platform::linux_impl::number_after;

constexpr int kSocket = STDIN_FILENO;

void replace_environment() {
  ::clearenv();
  ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::umask(077);
  (void)!::chdir("/");
}

// The engine beside the helper, as the program searches for it: resources/ first.
std::optional<std::filesystem::path> own_engine() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (const auto& candidate : {self.parent_path() / "resources" / "sing-box", self.parent_path() / "sing-box"}) {
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
  }
  return std::nullopt;
}

// The service's own runtime folder: the only place under /run its sandbox lets it write.
constexpr const char* kServiceFolder = "/run/korven-engine-helper";

// The service folder as systemd makes it (or as this makes it when started by other means):
// root's alone, never a link.
Result<void> prepare_service_folder() {
  if (::mkdir(kServiceFolder, 0700) != 0 && errno != EEXIST) return failure(platform::linux_impl::errno_text(errno));
  struct stat info {};
  if (::lstat(kServiceFolder, &info) != 0) return failure(platform::linux_impl::errno_text(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != 0 || (info.st_mode & 022) != 0)
    return failure(std::string(kServiceFolder) + " is not a folder of root's alone");
  return {};
}

// A fresh folder only this user (root) can enter, for the documents the engine runs.
Result<std::filesystem::path> private_folder(bool service) {
  if (service)
    if (auto ready = prepare_service_folder(); !ready) return failure(ready.error());
  std::string pattern = service                ? std::string(kServiceFolder) + "/engine-XXXXXX"
                        : ::geteuid() == 0 ? "/run/korven-engine-XXXXXX"
                                           : "/tmp/korven-engine-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return failure(platform::linux_impl::errno_text(errno));
  return std::filesystem::path(pattern);
}

// The folder just made, open, and handed to the engine's user when that is not the helper's.
Result<UniqueFd> open_private_folder(const std::filesystem::path& folder, const std::optional<EngineUser>& user) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return failure(platform::linux_impl::errno_text(errno));
  if (user && ::fchown(fd.get(), user->uid, user->gid) != 0) return failure(platform::linux_impl::errno_text(errno));
  return fd;
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return "error " + text;
}

class Session {
 public:
  // `owner`: whose leftover engines `clear` may end.
  Session(HelperChannel& channel, Engines& engines, TrafficGuard& guard, uid_t owner)
      : channel_(channel), engines_(engines), guard_(guard), owner_(owner) {}

  // Serves requests until the program goes; answers false then.
  bool serve_one() {
    auto line = channel_.read_line();
    if (!line) return false;
    const bool served = answer(*line);
    (void)channel_.take_passed_fd();  // a descriptor counts only with the request it came with
    return served;
  }

  // Answers waits whose engine has ended.
  bool answer_waits() {
    for (auto it = waits_.begin(); it != waits_.end();) {
      auto status = engines_.poll(*it);
      if (status && !status->has_value()) {
        ++it;
        continue;
      }
      if (!send(status ? "exited " + std::to_string(**status) : one_line(status.error()))) return false;
      it = waits_.erase(it);
    }
    return true;
  }

  bool waiting() const { return !waits_.empty(); }

 private:
  bool send(const std::string& line) { return channel_.send(line).has_value(); }

  bool answer(const std::string& line) {
    if (line == "clear") {
      auto ended = platform::linux_impl::end_processes_of(engines_.engine(), owner_);
      guard_.remove_leftovers();
      return send(ended ? "ok " + std::to_string(*ended) : one_line(ended.error()));
    }
    if (auto length = number_after(line, "start")) {
      if (*length < 0 || static_cast<std::size_t>(*length) > platform::linux_impl::kMaxHelperPayload)
        return false;  // the stream cannot be trusted any further
      auto document = channel_.read_exact(static_cast<std::size_t>(*length));
      if (!document) return false;
      auto id = engines_.start(*document, channel_.take_passed_fd());
      return send(id ? "started " + std::to_string(*id) : one_line(id.error()));
    }
    if (auto id = number_after(line, "poll")) {
      auto status = engines_.poll(*id);
      if (!status) return send(one_line(status.error()));
      return send(status->has_value() ? "exited " + std::to_string(**status) : "running");
    }
    if (auto id = number_after(line, "kill")) {
      auto killed = engines_.kill(*id);
      return send(killed ? "ok" : one_line(killed.error()));
    }
    if (auto id = number_after(line, "wait")) {
      waits_.push_back(*id);  // answered once it has ended
      return answer_waits();
    }
    if (auto id = number_after(line, "release")) {
      engines_.release(*id);
      return send("ok");
    }
    if (auto reply = guard_.answer(line, engines_)) return send(*reply);
    return send(one_line("unknown request"));
  }

  HelperChannel& channel_;
  Engines& engines_;
  TrafficGuard& guard_;
  uid_t owner_;
  std::vector<long long> waits_;
};

int run(bool service) {
  replace_environment();
  // Only the program's socket is ever read; a helper started any other way does nothing.
  int type = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(kSocket, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
    std::fputs("korven-engine-helper: standard input must be the program's socket\n", stderr);
    return 2;
  }
  ::close_range(3, ~0U, 0);
  // The program decides when to stop; a terminal's hang-up or Ctrl+C reaches it, not us.
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);

  HelperChannel channel(kSocket);
  // As a service the engine runs as the peer (root keeps root); through pkexec, an
  // administrator's, as the helper's own user, root. `clear` ends only leftovers that ran as that
  // same user, never the engine another user runs through the service.
  std::optional<EngineUser> engine_runs_as;
  uid_t leftovers_owner = ::geteuid();
  if (service) {
    // No password was asked for: only the person at this computer (or root) is served.
    auto user = platform::linux_impl::peer_user(kSocket);
    auto allowed = user ? may_use_service(*user) : failure("cannot tell who is calling: " + user.error());
    if (allowed && *user != 0) {
      auto runs_as = engine_user(*user);
      if (runs_as) engine_runs_as = std::move(*runs_as);
      else allowed = failure(runs_as.error());
    }
    if (!allowed) {
      std::fprintf(stderr, "korven-engine-helper: refused: %s\n", allowed.error().c_str());  // the journal
      (void)channel.send(one_line(allowed.error()));
      return 1;
    }
    leftovers_owner = *user;
  }
  const auto engine = own_engine();
  if (!engine) {
    (void)channel.send("error no engine beside the helper");
    return 1;
  }
  auto folder = private_folder(service);
  if (!folder) {
    (void)channel.send(one_line("cannot create the engine folder: " + folder.error()));
    return 1;
  }
  auto folder_fd = open_private_folder(*folder, engine_runs_as);
  if (!folder_fd) {
    ::rmdir(folder->c_str());
    (void)channel.send(one_line("cannot prepare the engine folder: " + folder_fd.error()));
    return 1;
  }
  int status = 0;
  {
    TrafficGuard guard(*engine);  // before the engines: it cleans up after they have ended
    Engines engines(*engine, std::move(*folder_fd), std::move(engine_runs_as));
    Session session(channel, engines, guard, leftovers_owner);
    if (!channel.send(std::string(platform::linux_impl::kHelperGreeting))) status = 1;
    while (status == 0) {
      std::vector<pollfd> watched{{.fd = kSocket, .events = POLLIN, .revents = 0}};
      for (const auto& [id, pidfd] : engines.running_pidfds()) watched.push_back({.fd = pidfd, .events = POLLIN, .revents = 0});
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        status = 1;
        break;
      }
      const std::size_t running = engines.running_pidfds().size();
      engines.reap();
      if (engines.running_pidfds().size() < running) guard.remove_leftovers();
      if (!session.answer_waits()) break;
      if (watched[0].revents != 0 && !session.serve_one()) break;
    }
  }  // every engine still running ends here, and the folder is emptied
  ::rmdir(folder->c_str());
  return status;
}

}  // namespace
}  // namespace korven::engine_helper

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (argc > 2 || (argc == 2 && mode != "--service")) {
    std::fputs("usage: korven-engine-helper [--service]\n", stderr);
    return 2;
  }
  return korven::engine_helper::run(mode == "--service");
}
