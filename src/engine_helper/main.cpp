// korven-engine-helper: the one part of KORVEN that runs as root. The program, running as the
// logged-in user, starts it once through pkexec with one end of a socket pair as its standard
// input, or (`--service`) connects to the system service that starts one helper per connection
// with that connection as its standard input; it asks it over that socket (protocol in
// engine_helper/protocol.hpp) to clear leftovers of the engine, start the engine on a
// document it hands over, report its state and stop it. Nothing the user set reaches it: the
// environment is replaced, it opens no path the program names (the engine is the file beside the
// helper, the document is checked against the engine's allow-list and handed to the engine in
// memory, the engine's log arrives as an open descriptor). It ends, and ends its engine, when the
// program's end of the socket closes. The engine runs as the user who asked, with the network
// capabilities alone (engine_user.hpp); as a service, where no password was asked for, it
// serves only the user of the active local session, checked again at each start and whenever a
// session changes (service_peer.hpp).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <systemd/sd-login.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine_helper/engine_user.hpp"
#include "engine_helper/engines.hpp"
#include "engine_helper/protocol.hpp"
#include "engine_helper/service_peer.hpp"
#include "engine_helper/traffic_guard.hpp"
#include "platform/linux/error_text.hpp"
#include "platform/linux/leftovers.hpp"
#include "vpn/engine_allow_list.hpp"

namespace korven::engine_helper {
namespace {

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
    struct stat info{};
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
  struct stat info{};
  if (::lstat(kServiceFolder, &info) != 0) return failure(platform::linux_impl::errno_text(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != 0 || (info.st_mode & 022) != 0)
    return failure(std::string(kServiceFolder) + " is not a folder of root's alone");
  return {};
}

// A fresh folder only this user (root) can enter, for the documents the engine runs.
Result<std::filesystem::path> private_folder(bool service) {
  if (service)
    if (auto ready = prepare_service_folder(); !ready) return failure(ready.error());
  std::string pattern = service            ? std::string(kServiceFolder) + "/engine-XXXXXX"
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

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(engine_helper::kHelperRequestDeadlineSeconds);
// Answers held back before the helper stops reading: the program reads them long before.
constexpr std::size_t kMaxUnsentAnswers = 64 * 1024;
static_assert(engine_helper::kMaxHelperPayload == vpn::kMaxEngineDocument);

// The program's socket, never waited on: requests are cut out of whatever has arrived, answers
// queue until the socket takes them.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

  // One read of what has arrived (a descriptor with it goes to the reader); false at the end of
  // the stream or on an error. `more`: whether there may be more to read right away.
  bool receive(bool& more) {
    std::string bytes;
    UniqueFd passed;
    const ssize_t got = engine_helper::receive_some(fd_, MSG_DONTWAIT, bytes, passed);
    more = got > 0;
    if (passed) reader_.feed_fd(std::move(passed));
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0) return false;
    reader_.feed(bytes);
    return true;
  }

  engine_helper::HelperRequestReader& requests() { return reader_; }

  void queue(const std::string& line) {
    if (unsent_.empty()) last_progress_ = Clock::now();
    unsent_ += line;
    unsent_ += '\n';
  }
  // Writes what the socket takes now; false when the program is gone.
  bool flush() {
    while (!unsent_.empty()) {
      const ssize_t written = ::send(fd_, unsent_.data(), unsent_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (written < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      unsent_.erase(0, static_cast<std::size_t>(written));
      last_progress_ = Clock::now();
    }
    return true;
  }
  bool unsent() const { return !unsent_.empty(); }
  // Too much unread to take more requests for now.
  bool backlogged() const { return unsent_.size() > kMaxUnsentAnswers; }
  // Answers the program has left unread for too long.
  bool stalled(Clock::time_point now) const { return unsent() && now - last_progress_ > kDeadline; }

 private:
  int fd_;
  engine_helper::HelperRequestReader reader_;
  std::string unsent_;
  Clock::time_point last_progress_{};
};

class Session {
 public:
  // `owner`: whose leftover engines `clear` may end. `caller`: whose session must be active for
  // each start (service mode; nothing through pkexec, where the password was the check).
  Session(Connection& connection, Engines& engines, TrafficGuard& guard, uid_t owner, std::optional<uid_t> caller)
      : connection_(connection), engines_(engines), guard_(guard), owner_(owner), caller_(caller) {}

  // Answers every whole request that has arrived; false when the stream cannot be read further.
  bool answer_requests() {
    for (;;) {
      auto request = connection_.requests().next();
      if (!request) {
        std::fprintf(stderr, "korven-engine-helper: closing the connection: %s\n", request.error().c_str());
        return false;
      }
      if (!*request) break;
      if (auto reply = answer(**request)) connection_.queue(*reply);
    }
    if (!connection_.requests().partial())
      arriving_since_.reset();
    else if (!arriving_since_)
      arriving_since_ = Clock::now();
    return true;
  }

  // Answers waits whose engine has ended.
  void answer_waits() {
    for (auto it = waits_.begin(); it != waits_.end();) {
      auto status = engines_.poll(*it);
      if (status && !status->has_value()) {
        ++it;
        continue;
      }
      connection_.queue(status ? "exited " + std::to_string(**status) : one_line(status.error()));
      it = waits_.erase(it);
    }
  }

  // A request begun that has not arrived whole in time.
  bool overdue(Clock::time_point now) const { return arriving_since_ && now - *arriving_since_ > kDeadline; }
  std::optional<Clock::time_point> deadline() const {
    if (!arriving_since_) return std::nullopt;
    return *arriving_since_ + kDeadline;
  }

 private:
  using Request = engine_helper::HelperRequest;
  // The answer line; nothing for a wait, answered once its engine has ended.
  using Handler = std::optional<std::string> (Session::*)(const Request&, long long);
  struct Verb {
    std::string_view name;
    bool numbered;  // followed by a number
    Handler handler;
  };
  // The protocol's requests; a new one is a row here and a handler below.
  static const Verb kVerbs[6];

  std::optional<std::string> answer(const Request& request) {
    for (const Verb& verb : kVerbs) {
      if (!verb.numbered) {
        if (request.line == verb.name) return (this->*verb.handler)(request, 0);
        continue;
      }
      if (auto number = engine_helper::number_after(request.line, verb.name))
        return (this->*verb.handler)(request, *number);
    }
    // The block of traffic outside the tunnel, and the stop that lets the engine undo its set-up.
    if (auto reply = guard_.answer(request.line, engines_)) return reply;
    return one_line("unknown request");
  }

  std::optional<std::string> clear(const Request&, long long) {
    auto ended = platform::linux_impl::end_processes_of(engines_.engine(), owner_);
    guard_.remove_leftovers();
    return ended ? "ok " + std::to_string(*ended) : one_line(ended.error());
  }
  std::optional<std::string> start(const Request& request, long long) {
    // A connection outlives a session: each start asks again.
    if (caller_)
      if (auto allowed = may_use_service(*caller_); !allowed) return one_line(allowed.error());
    // Nothing with rights reads a document before it is checked.
    auto document = vpn::vet_engine_document(request.payload);
    if (!document) return one_line(document.error());
    UniqueFd log(::fcntl(request.fd.get(), F_DUPFD_CLOEXEC, 0));
    auto id = engines_.start(*document, std::move(log));
    return id ? "started " + std::to_string(*id) : one_line(id.error());
  }
  std::optional<std::string> poll(const Request&, long long id) {
    auto status = engines_.poll(id);
    if (!status) return one_line(status.error());
    return status->has_value() ? "exited " + std::to_string(**status) : "running";
  }
  std::optional<std::string> kill(const Request&, long long id) {
    auto killed = engines_.kill(id);
    return killed ? "ok" : one_line(killed.error());
  }
  std::optional<std::string> wait(const Request&, long long id) {
    if (waits_.size() >= kMaxWaits) return one_line("too many waits");
    waits_.push_back(id);
    answer_waits();
    return std::nullopt;
  }
  std::optional<std::string> release(const Request&, long long id) {
    engines_.release(id);
    return "ok";
  }

  static constexpr std::size_t kMaxWaits = 64;
  Connection& connection_;
  Engines& engines_;
  TrafficGuard& guard_;
  uid_t owner_;
  std::optional<uid_t> caller_;
  std::vector<long long> waits_;
  std::optional<Clock::time_point> arriving_since_;
};

const Session::Verb Session::kVerbs[6] = {
    {"clear", false, &Session::clear}, {kStartVerb, true, &Session::start}, {"poll", true, &Session::poll},
    {"kill", true, &Session::kill},    {"wait", true, &Session::wait},      {"release", true, &Session::release},
};

// Tells when a logind session changes, so a service connection ends with its user's session.
class SessionWatch {
 public:
  SessionWatch() {
    // Sessions alone: every change of a session's state is a new record there.
    if (const int error = sd_login_monitor_new("session", &monitor_); error < 0) {
      monitor_ = nullptr;
      std::fprintf(stderr, "korven-engine-helper: sessions cannot be watched: %s\n", std::strerror(-error));
    }
  }
  ~SessionWatch() {
    if (monitor_ != nullptr) sd_login_monitor_unref(monitor_);
  }
  SessionWatch(const SessionWatch&) = delete;
  SessionWatch& operator=(const SessionWatch&) = delete;
  int fd() const { return monitor_ != nullptr ? sd_login_monitor_get_fd(monitor_) : -1; }
  void flush() {
    if (monitor_ != nullptr) sd_login_monitor_flush(monitor_);
  }

 private:
  sd_login_monitor* monitor_ = nullptr;
};

// The user pkexec ran the helper for, from the environment pkexec made (read before it is
// replaced): a number, or nothing when pkexec did not start the helper; a failure for anything
// else.
Result<std::optional<uid_t>> pkexec_caller(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view digits(text);
  unsigned long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value >= 0xFFFFFFFFUL)
    return failure("PKEXEC_UID is not a user id");
  return static_cast<uid_t>(value);
}

int refuse(HelperChannel& channel, const std::string& why) {
  std::fprintf(stderr, "korven-engine-helper: refused: %s\n", why.c_str());  // the journal
  (void)channel.send(one_line(why));
  return 1;
}

int run(bool service, const char* pkexec_uid) {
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
  // The engine runs as the user who asked, with the network capabilities alone; only root as the
  // caller keeps a root engine. Who asked is the kernel's record of the socket's other end (the
  // program made the socket pair, or connected to the service); pkexec's PKEXEC_UID must agree.
  auto caller = engine_helper::peer_user(kSocket);
  if (!caller) return refuse(channel, "cannot tell who is calling: " + caller.error());
  if (service) {
    // No password was asked for: only the person at this computer (or root) is served.
    if (auto allowed = may_use_service(*caller); !allowed) return refuse(channel, allowed.error());
  } else {
    auto asked_by = pkexec_caller(pkexec_uid);
    if (!asked_by) return refuse(channel, asked_by.error());
    if (*asked_by && **asked_by != *caller)
      return refuse(channel, "PKEXEC_UID " + std::to_string(**asked_by) + " is not the user of the program's socket (" +
                                 std::to_string(*caller) + ")");
  }
  std::optional<EngineUser> engine_runs_as;
  if (*caller != 0) {
    auto runs_as = engine_user(*caller);
    if (!runs_as) return refuse(channel, runs_as.error());
    engine_runs_as = std::move(*runs_as);
  }
  const auto engine = own_engine();
  if (!engine) return refuse(channel, "no engine beside the helper");
  if (engine_runs_as) {
    UniqueFd engine_file(::open(engine->c_str(), O_RDONLY | O_CLOEXEC));
    if (!engine_file || !carries_network_capabilities(engine_file.get()))
      return refuse(channel, "the engine " + engine->string() + " lacks its network capabilities (" +
                                 kEngineCapabilitiesCommand + " " + engine->string() + ")");
  }
  auto folder = private_folder(service);
  if (!folder) return refuse(channel, "cannot create the engine folder: " + folder.error());
  auto folder_fd = open_private_folder(*folder, engine_runs_as);
  if (!folder_fd) {
    ::rmdir(folder->c_str());
    return refuse(channel, "cannot prepare the engine folder: " + folder_fd.error());
  }
  int status = 0;
  {
    TrafficGuard guard(*engine);  // before the engines: it cleans up after they have ended
    Engines engines(*engine, std::move(*folder_fd), std::move(engine_runs_as));
    Connection connection(kSocket);
    // `clear` ends only leftovers that ran as the caller, never another user's engine.
    const bool watch_session = service && *caller != 0;
    Session session(connection, engines, guard, *caller, watch_session ? std::optional<uid_t>(*caller) : std::nullopt);
    SessionWatch sessions;
    connection.queue(std::string(engine_helper::kHelperGreeting));
    while (status == 0) {
      if (!connection.flush()) break;
      const auto now = Clock::now();
      if (connection.stalled(now) || session.overdue(now)) {
        std::fputs("korven-engine-helper: closing the connection: the program is too slow\n", stderr);
        break;
      }
      const short socket_events =
          static_cast<short>((connection.backlogged() ? 0 : POLLIN) | (connection.unsent() ? POLLOUT : 0));
      std::vector<pollfd> watched{{.fd = kSocket, .events = socket_events, .revents = 0}};
      if (watch_session && sessions.fd() >= 0) watched.push_back({.fd = sessions.fd(), .events = POLLIN, .revents = 0});
      for (const auto& [id, pidfd] : engines.running_pidfds())
        watched.push_back({.fd = pidfd, .events = POLLIN, .revents = 0});
      int timeout = -1;
      if (connection.unsent() || session.deadline()) timeout = 1000;  // deadlines are checked each second
      if (::poll(watched.data(), watched.size(), timeout) < 0) {
        if (errno == EINTR) continue;
        status = 1;
        break;
      }
      if (watch_session && watched.size() > 1 && watched[1].revents != 0) {
        sessions.flush();
        if (auto allowed = may_use_service(*caller); !allowed) {
          std::fprintf(stderr, "korven-engine-helper: closing the connection: %s\n", allowed.error().c_str());
          break;
        }
      }
      const std::size_t running = engines.running_pidfds().size();
      engines.reap();
      if (engines.running_pidfds().size() < running) guard.remove_leftovers();
      session.answer_waits();
      if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        bool open = true;
        for (bool more = true; open && more && !connection.backlogged();) {
          open = connection.receive(more) && session.answer_requests();
        }
        if (!open) {
          (void)connection.flush();
          break;
        }
      }
    }
  }  // the engine still running ends here, with what it started, and the folder is emptied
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
  // pkexec's record of who asked, read before the environment is replaced.
  return korven::engine_helper::run(mode == "--service", std::getenv("PKEXEC_UID"));
}
