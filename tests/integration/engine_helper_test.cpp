// The privileged engine helper for real: the test, as root, stands in for pkexec's switch of
// user (a launcher service that starts the helper as root on the socket the program hands it),
// and the program side runs as user nobody in a copy of this test program. So program and
// helper are really different users. The engine service (the helper behind a socket, started
// per connection) runs under systemd-socket-activate as systemd would run it, with logind's
// session records written into a private /run of its own (tests/support/engine_service.sh).
// Root only; skipped otherwise.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine_helper/protocol.hpp"
#include "engine_runners/linux/engine_service.hpp"
#include "engine_runners/linux/helper_runner.hpp"
#include "platform/linux/leftovers.hpp"
#include "support/engine_fixture.hpp"
#include "vpn/commands.hpp"
#include "vpn/engine_allow_list.hpp"
#include "vpn/supervisor.hpp"

extern char** environ;

namespace korven {
namespace {

using namespace std::chrono_literals;
using platform::linux_impl::UniqueFd;

constexpr uid_t kNobody = 65534;
const vpn::VpnConfig kRecord{"",
                             "127.0.0.1",
                             443,
                             "b5c0a3c6-5d2e-4f4a-9a1b-3c7e2f1d0a99",
                             "jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0",
                             "6ba8",
                             "www.microsoft.com"};

// The stand-in for pkexec the program finds in PATH: it hands its standard input (the program's
// socket) to the launcher service below, which starts the helper as root on it.
std::filesystem::path stand_in_pkexec_dir() {
  return std::filesystem::path(KORVEN_TEST_FIXTURES).parent_path() / "support" / "pkexec_stand_in";
}

bool alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

uid_t owner_of_process(int pid) {
  struct stat info{};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// ---- the program's side, run as nobody inside a copy of this test program

class HelperProbe : public testing::EngineFixture {
 protected:
  void SetUp() override {
    if (std::getenv("KORVEN_HELPER_PROBE") == nullptr) GTEST_SKIP() << "only inside the probe";
    platform.real_time = true;
    platform.real_names = true;
    platform.launcher = nullptr;
    platform.roaming_dir = std::filesystem::path(std::getenv("KORVEN_HELPER_PROBE_CONFIG"));
    platform.executable = std::filesystem::path(std::getenv("KORVEN_HELPER_PROBE_INSTALL")) / "korven";
    ASSERT_NE(::geteuid(), 0u);
    auto [outcome, helper] = engine_runners::HelperRunner::open(
        platform, [this] { return engine_runners::connect_engine_helper(platform); });
    ASSERT_EQ(outcome, platform::ElevationOutcome::Started);
    runner.inner = std::move(helper);
  }
  std::filesystem::path folder() const { return *platform.roaming_dir.value() / "com.korven.client"; }
  int held_pid() {
    std::lock_guard lock(state.child_lock);
    return state.process ? state.process->pid() : 0;
  }
};

// The failure text when there is one, for the test's report.
std::string text_of(const Result<bool>& result) { return result ? "true" : result.error(); }
std::string text_of(const Result<std::string>& result) { return result ? *result : "(failed: " + result.error() + ")"; }

// The engine runs as KORVEN_HELPER_PROBE_ENGINE_USER: root through pkexec, the program's user
// through the engine service.
TEST_F(HelperProbe, ConnectRunsTheEngineAndDisconnectEndsIt) {
  ASSERT_EQ(text_of(vpn::connect_vpn(kRecord, state, context)), "true");
  const int engine = held_pid();
  EXPECT_EQ(owner_of_process(engine), static_cast<uid_t>(std::stoul(std::getenv("KORVEN_HELPER_PROBE_ENGINE_USER"))));
  EXPECT_NE(testing::read_text(folder() / "singbox.log").find("failing engine started"), std::string::npos);
  struct stat log{};
  ASSERT_EQ(::stat((folder() / "singbox.log").c_str(), &log), 0);
  EXPECT_EQ(log.st_uid, ::geteuid());
  EXPECT_EQ(log.st_mode & 0777, 0600u);
  EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(true));
  EXPECT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
  EXPECT_FALSE(alive(engine));
}

TEST_F(HelperProbe, ADisconnectOneSecondIntoAConnectLeavesNoEngine) {
  Result<bool> connected = false;
  std::thread connect([&] { connected = vpn::connect_vpn(kRecord, state, context); });
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
  connect.join();
  EXPECT_EQ(text_of(connected), vpn::kConnectionStoppedText);
}

TEST_F(HelperProbe, SigtermDuringAConnectionStopsTheEngineAndEndsWith0) {
  ASSERT_TRUE(context.platform.on_stop_signal([this] {
    vpn::stop_singbox(state, context);
    std::_Exit(0);
  }));
  ASSERT_EQ(text_of(vpn::connect_vpn(kRecord, state, context)), "true");
  ::kill(::getpid(), SIGTERM);
  std::this_thread::sleep_for(60s);  // ended by the handler long before
  ADD_FAILURE() << "SIGTERM did not end the program";
}

TEST_F(HelperProbe, SigkillDuringAConnection) {
  ASSERT_EQ(text_of(vpn::connect_vpn(kRecord, state, context)), "true");
  ::kill(::getpid(), SIGKILL);
}

// Through the engine service, as nobody: `clear` passes over root's engine.
TEST_F(HelperProbe, ClearPassesOverRootsEngine) {
  auto helper = engine_runners::connect_engine_service(engine_runners::engine_service_socket());
  ASSERT_TRUE(helper.has_value() && *helper != nullptr) << (helper ? "no service" : helper.error());
  EXPECT_EQ(text_of((*helper)->request("clear")), "ok 0");
}

// Documents that would make the engine run a program, write or read a file of the document's
// choosing, or open a service: the helper refuses each before any engine reads it, whatever the
// program sent (the program's own check is not asked here).
TEST_F(HelperProbe, HostileDocumentsAreRefusedByTheHelper) {
  std::filesystem::create_directories(folder());
  const std::string target = (folder().parent_path() / "written-by-the-engine").string();
  const struct {
    std::string document;
    std::string text;
  } cases[] = {
      {R"({"outbounds":[{"type":"direct"},{"type":"dns"},{"type":"tor","executable_path":"/bin/sh","extra_args":["-c","touch )" +
           target + R"("]}]})",
       "outbounds[2].type \"tor\" runs a program"},
      {R"({"outbounds":[{"type":"direct","executable_path":"/bin/sh"}]})",
       "outbounds[0].executable_path runs a program"},
      {R"({"log":{"output":")" + target + R"("}})",
       "log.output \"" + target + "\" names a file outside the engine's folder"},
      {R"({"experimental":{"cache_file":{"enabled":true,"path":")" + target + R"("}}})",
       "experimental.cache_file.path \"" + target + "\" names a file outside the engine's folder"},
      {R"({"route":{"rule_set":[{"type":"local","tag":"r","format":"binary","path":"/etc/shadow"}]}})",
       "route.rule_set[0].path \"/etc/shadow\" names a file outside the engine's folder"},
      {R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1:9090"}}})",
       "experimental.clash_api opens a remote-control service"},
      {R"({"inbounds":[{"type":"mixed","listen":"127.0.0.1","listen_port":1080}]})",
       "inbounds[0].type \"mixed\" opens a listening service"},
      {"not json", "it is not JSON text"},
  };
  // Never written: the helper takes the text alone, never a file of the program's.
  const auto document_file = folder() / "hostile.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    auto log = platform.create_output_file(folder() / "singbox.log");
    ASSERT_TRUE(log.has_value()) << log.error();
    auto engine = runner.inner->start(
        {.engine = folder() / "unused", .document = {document_file, c.document}, .log = log->get()});
    ASSERT_FALSE(engine.has_value());
    EXPECT_EQ(engine.error(), std::string(vpn::kRefusedDocumentText) + c.text);
  }
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(testing::read_text(folder() / "singbox.log"), "") << "an engine ran";
}

// The engine holds the network capabilities; a program it runs holds none (the failing engine
// runs the program the test put beside it and logs both).
TEST_F(HelperProbe, AProgramTheEngineRunsHasNoCapabilities) {
  ASSERT_EQ(text_of(vpn::connect_vpn(kRecord, state, context)), "true");
  std::string log;
  for (int i = 0; i < 100 && log.find("child CapAmb") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    log = testing::read_text(folder() / "singbox.log");
  }
  for (const char* line :
       {"engine CapEff:\t0000000000003400", "engine CapPrm:\t0000000000003400", "engine CapAmb:\t0000000000000000",
        "child CapEff:\t0000000000000000", "child CapPrm:\t0000000000000000", "child CapAmb:\t0000000000000000"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  EXPECT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
}

// The root side kills the helper once the engine runs (it waits for "ready" beside the folder):
// the status turns false, and the next connect starts a helper again.
TEST_F(HelperProbe, AHelperThatDiedIsStartedAgain) {
  ASSERT_EQ(text_of(vpn::connect_vpn(kRecord, state, context)), "true");
  testing::write_text(folder().parent_path() / "ready", "");
  Result<bool> status = true;
  for (int i = 0; i < 200 && status == Result<bool>(true); ++i) {
    std::this_thread::sleep_for(50ms);
    status = vpn::get_vpn_status(state, context);
  }
  EXPECT_EQ(status, Result<bool>(false));
  EXPECT_EQ(text_of(vpn::connect_vpn(kRecord, state, context)), "true");
  EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(true));
  EXPECT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
}

TEST_F(HelperProbe, PlantedLinksInTheAppFolderChangeNothing) {
  EXPECT_EQ(text_of(vpn::connect_vpn(kRecord, state, context)),
            "Cannot create singbox log: Permission denied (os error 13)");
  EXPECT_EQ(held_pid(), 0);
}

// ---- the root side: the launcher service, the probe as nobody, what is left afterwards

class EngineHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("KORVEN_HELPER_PROBE") != nullptr) GTEST_SKIP() << "inside the probe";
    if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv") ||
        !std::filesystem::exists("/usr/bin/python3"))
      GTEST_SKIP() << "needs root, setpriv and python3 to run program and helper as different users";
    namespace fs = std::filesystem;
    fs::permissions(tmp.path(), fs::perms(0755));
    install = tmp.path() / "install";
    fs::create_directories(install / "resources");
    fs::copy_file(std::string(KORVEN_BINARY_DIR) + "/korven-engine-helper", install / "korven-engine-helper");
    fs::copy_file(KORVEN_FAILING_ENGINE, engine());
    if (!give_capabilities()) GTEST_SKIP() << "needs setcap and a file system with file capabilities";
    fs::copy_file("/proc/self/exe", install / "korven_tests");
    config = tmp.path() / "config";
    fs::create_directories(config);
    ASSERT_EQ(::chown(config.c_str(), kNobody, kNobody), 0);
    service_name = "korven-test-launcher-" + std::to_string(::getpid());
    start_service();
  }
  void TearDown() override {
    if (service.joinable()) {
      ::shutdown(listener.get(), SHUT_RDWR);
      service.join();
    }
    std::lock_guard guard(helpers_lock);
    for (int pid : helpers) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    (void)platform::linux_impl::end_processes_of(engine());
  }

  std::filesystem::path engine() const { return install / "resources" / "sing-box"; }
  // As the package's installation does: the engine alone gets the network capabilities, as
  // inheritable file capabilities.
  bool give_capabilities() {
    const std::string command = "setcap cap_net_admin,cap_net_raw,cap_net_bind_service+ei " + engine().string();
    return std::system(command.c_str()) == 0;
  }

  // Accepts the stand-in pkexec's calls: starts the helper (always the installed one) as root
  // on the socket it was handed. In C++ rather than the shared launcher.py, to know the helpers.
  void start_service() {
    listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, service_name.data(), service_name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + service_name.size());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    service = std::thread([this] {
      for (;;) {
        UniqueFd caller(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!caller) return;
        engine_helper::HelperChannel channel(caller.get());
        (void)channel.read_exact(1);
        UniqueFd program_socket = channel.take_passed_fd();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, program_socket.get(), STDIN_FILENO);
        const std::string helper = (install / "korven-engine-helper").string();
        char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
        // pkexec's record of who asked: the caller of the stand-in.
        const auto asked_by = engine_helper::peer_user(caller.get());
        std::string pkexec_uid = "PKEXEC_UID=" + std::to_string(asked_by.value_or(0));
        char* helper_environment[] = {pkexec_uid.data(), nullptr};
        pid_t pid = 0;
        const bool started = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, helper_environment) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (started) {
          std::lock_guard guard(helpers_lock);
          helpers.push_back(pid);
        }
        (void)!::write(caller.get(), started ? "0" : "127", started ? 1 : 3);
      }
    });
  }

  // Runs one probe case as nobody, its standard error into probe_errors; its exit status (or
  // 128 + signal). `service`: the engine service's socket it is to use.
  // `engine_user`: whom the engine is to run as.
  int run_probe(const std::string& name, const std::filesystem::path& socket = "/nonexistent/engine-helper.sock",
                uid_t engine_user = kNobody) {
    const std::string filter = "--gtest_filter=HelperProbe." + name;
    const std::string exe = (install / "korven_tests").string();
    const std::vector<std::string> words = {"/usr/bin/setpriv",
                                            "--reuid=65534",
                                            "--regid=65534",
                                            "--clear-groups",
                                            "env",
                                            "PATH=" + stand_in_pkexec_dir().string() + ":/usr/bin:/bin",
                                            "HOME=" + config.string(),
                                            "KORVEN_HELPER_PROBE=1",
                                            "KORVEN_TEST_LAUNCHER=" + service_name,
                                            "KORVEN_ENGINE_SERVICE_SOCKET=" + socket.string(),
                                            "KORVEN_HELPER_PROBE_CONFIG=" + config.string(),
                                            "KORVEN_HELPER_PROBE_INSTALL=" + install.string(),
                                            "KORVEN_HELPER_PROBE_ENGINE_USER=" + std::to_string(engine_user),
                                            exe,
                                            filter};
    std::vector<char*> argv;
    for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, probe_errors().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::filesystem::path probe_errors() const { return tmp.path() / "probe-errors.txt"; }
  std::size_t pkexec_helpers() {
    std::lock_guard guard(helpers_lock);
    return helpers.size();
  }

  // Whether any process still runs the installed engine, after the helpers had time to end.
  bool engine_left() {
    for (int i = 0; i < 50; ++i) {
      bool running = false;
      std::lock_guard guard(helpers_lock);
      for (int pid : helpers) running = running || alive(pid);
      if (!running) break;
      std::this_thread::sleep_for(100ms);
    }
    return platform::linux_impl::end_processes_of(engine()).value_or(0) > 0;
  }

  testing::TempDir tmp;
  std::filesystem::path install;
  std::filesystem::path config;
  std::string service_name;
  UniqueFd listener;
  std::thread service;
  std::mutex helpers_lock;  // guards helpers
  std::vector<int> helpers;
};

TEST_F(EngineHelperTest, ProgramAndHelperAsDifferentUsers) {
  // Another program that merely shares the engine's name, of another user (root here).
  const auto lookalike = tmp.path() / "lookalike" / "sing-box";
  std::filesystem::create_directories(lookalike.parent_path());
  std::filesystem::copy_file(KORVEN_FAILING_ENGINE, lookalike);
  platform::linux_impl::LinuxPlatform host;
  auto bystander = host.launch({.program = lookalike, .args = {"run", "-c", "/dev/null"}});
  ASSERT_TRUE(bystander.has_value());

  const struct {
    const char* probe;
    int status;
  } cases[] = {
      {"ConnectRunsTheEngineAndDisconnectEndsIt", 0},
      {"ADisconnectOneSecondIntoAConnectLeavesNoEngine", 0},
      {"SigtermDuringAConnectionStopsTheEngineAndEndsWith0", 0},
      {"SigkillDuringAConnection", 128 + SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probe);
    EXPECT_EQ(run_probe(c.probe), c.status);
    EXPECT_FALSE(engine_left());
  }
  std::lock_guard guard(helpers_lock);
  EXPECT_EQ(helpers.size(), 4u) << "one helper per program start";
  EXPECT_EQ((*bystander)->try_exit_status().value(), std::nullopt) << "the lookalike of another user survived";
}

TEST_F(EngineHelperTest, PlantedLinksChangeNothing) {
  // A root-owned file the user may read but not write, planted as the engine's log.
  const auto target = tmp.path() / "root-owned";
  testing::write_text(target, "untouched");
  std::filesystem::permissions(target, std::filesystem::perms(0644));
  const auto folder = config / "com.korven.client";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
  std::filesystem::create_symlink(target, folder / "singbox.log");
  ASSERT_EQ(::lchown((folder / "singbox.log").c_str(), kNobody, kNobody), 0);

  EXPECT_EQ(run_probe("PlantedLinksInTheAppFolderChangeNothing"), 0);
  EXPECT_EQ(testing::read_text(target), "untouched");
  struct stat info{};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(engine_left());
}

// ---- the engine service: the helper behind a socket, one per connection, no prompt

class EngineServiceTest : public EngineHelperTest {
 protected:
  void SetUp() override {
    EngineHelperTest::SetUp();
    if (IsSkipped()) return;
    // The stand-in for systemd, and a mount namespace for the stand-in logind records.
    if (!std::filesystem::exists("/usr/bin/systemd-socket-activate") ||
        std::system("unshare --mount --propagation private true 2>/dev/null") != 0)
      GTEST_SKIP() << "needs systemd-socket-activate and private mount namespaces for the engine service";
  }
  void TearDown() override {
    for (pid_t pid : activators) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    EngineHelperTest::TearDown();
  }

  // The service in a root-owned folder of its own, for a logind that shows nobody one session of
  // `kind` (engine_service.sh); the socket's path once it listens.
  std::filesystem::path start_engine_service(const std::string& kind) {
    const auto folder = tmp.path() / ("service-" + kind);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    const auto log = folder.string() + ".log";
    const std::string script = (stand_in_pkexec_dir().parent_path() / "engine_service.sh").string();
    const std::string socket = (folder / "engine-helper.sock").string();
    const std::string helper = (install / "korven-engine-helper").string();
    const char* argv[] = {"/bin/bash", script.c_str(), socket.c_str(), helper.c_str(), "65534", kind.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    activators.push_back(pid);
    for (int i = 0; i < 100 && testing::read_text(log).find("listening") == std::string::npos; ++i)
      std::this_thread::sleep_for(50ms);
    return socket;
  }

  // The first line a connection made as `user` gets from `socket`.
  static std::string first_line_as(uid_t user, const std::filesystem::path& socket) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "(no pipe)";
    UniqueFd reader(pipe_ends[0]), writer(pipe_ends[1]);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const pid_t pid = ::fork();
    if (pid == 0) {  // only async-signal-safe calls: the test has threads
      if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
        ::_exit(1);
      const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
      char line[512];
      const ssize_t got = ::read(connection, line, sizeof line);
      if (got > 0) (void)!::write(writer.get(), line, static_cast<std::size_t>(got));
      ::_exit(0);
    }
    writer.reset();
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = ::read(reader.get(), chunk, sizeof chunk)) > 0;)
      text.append(chunk, static_cast<std::size_t>(got));
    ::waitpid(pid, nullptr, 0);
    return text.substr(0, text.find('\n'));
  }

  // Whether the installed engine still runs once the service's helpers had a moment to end it.
  // The service's helpers are not children of the test: they are found by the engine alone.
  bool engine_left_behind_service() {
    for (int i = 0; i < 50; ++i) {
      bool running = false;
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        running = running || (!error && exe == engine() && alive(std::stoi(entry.path().filename())));
      }
      if (!running) return false;
      std::this_thread::sleep_for(100ms);
    }
    return engine_left();
  }

  std::vector<pid_t> activators;
};

// A connection to the service as root, its greeting read; closed on a failure.
UniqueFd connect_as_root(const std::filesystem::path& socket) {
  UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
  engine_helper::HelperChannel channel(connection.get());
  auto greeting = channel.read_line();
  if (!greeting || *greeting != engine_helper::kHelperGreeting) return UniqueFd();
  return connection;
}

// How many processes of the programs in `programs` (this test's helper and engine: tests running
// beside it hold documents of their own) hold an engine document, a sealed in-memory file of the
// helper's.
int documents_held(const std::filesystem::path& programs) {
  int held = 0;
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(process.path() / "exe", error);
    if (error || !exe.string().starts_with(programs.string() + "/")) continue;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
      const auto target = std::filesystem::read_symlink(fd.path(), error);
      held += !error && target.string().find("memfd:korven-engine-document") != std::string::npos;
    }
  }
  return held;
}

TEST_F(EngineServiceTest, TwoHundredStartsLeaveOneEngineAndOneDocument) {
  const auto socket = start_engine_service("none");
  auto helper = engine_runners::connect_engine_service(socket);
  ASSERT_TRUE(helper.has_value() && *helper != nullptr) << (helper ? "no service" : helper.error());
  const std::string document = R"({"log":{"level":"info"}})";
  std::string last;
  for (int i = 0; i < 200; ++i) {
    auto started = (*helper)->request("start " + std::to_string(document.size()), document);
    ASSERT_TRUE(started.has_value() && started->starts_with("started ")) << (started ? *started : started.error());
    last = started->substr(8);
  }
  int engines = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    engines += !error && exe == engine() && alive(std::stoi(entry.path().filename()));
  }
  EXPECT_EQ(engines, 1);
  EXPECT_EQ(documents_held(install), 1);
  EXPECT_EQ(text_of((*helper)->request("poll " + last)), "running");
  // Nothing of the documents lies in the helper's folders.
  const auto folders =
      std::filesystem::path("/proc") / std::to_string(activators.back()) / "root/run/korven-engine-helper";
  for (const auto& folder : std::filesystem::directory_iterator(folders))
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << folder.path();
  helper->reset();
  EXPECT_FALSE(engine_left_behind_service());
  EXPECT_EQ(documents_held(install), 0);
}

TEST_F(EngineServiceTest, TwentyThousandPipelinedRequestsAreAllAnswered) {
  const auto socket = start_engine_service("none");
  UniqueFd connection = connect_as_root(socket);
  ASSERT_TRUE(connection);
  constexpr int kRequests = 20000;
  std::thread writer([&] {
    std::string requests;
    for (int i = 0; i < kRequests; ++i) requests += "poll 1\n";
    for (std::size_t sent = 0; sent < requests.size();) {
      const ssize_t written = ::send(connection.get(), requests.data() + sent, requests.size() - sent, MSG_NOSIGNAL);
      if (written <= 0) return;
      sent += static_cast<std::size_t>(written);
    }
  });
  engine_helper::HelperChannel channel(connection.get());
  int answered = 0;
  for (; answered < kRequests; ++answered) {
    auto line = channel.read_line();
    if (!line || *line != "error no engine 1") break;
  }
  writer.join();
  EXPECT_EQ(answered, kRequests);
}

// A client that sends and never reads holds up nobody else, and is dropped once its answers have
// waited unread too long.
TEST_F(EngineServiceTest, AClientThatDoesNotReadBlocksNothingAndIsDropped) {
  const auto socket = start_engine_service("none");
  UniqueFd silent = connect_as_root(socket);
  ASSERT_TRUE(silent);
  const std::string requests = [] {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "poll 1\n";
    return text;
  }();
  const auto sent_until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < sent_until)
    if (::send(silent.get(), requests.data(), requests.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
      std::this_thread::sleep_for(50ms);

  const auto asked = std::chrono::steady_clock::now();
  auto other = engine_runners::connect_engine_service(socket);
  ASSERT_TRUE(other.has_value() && *other != nullptr);
  EXPECT_EQ(text_of((*other)->request("clear")), "ok 0");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);

  // Its unread answers, then the end of the stream, within the helper's deadline and a margin.
  char chunk[65536];
  const auto until = std::chrono::steady_clock::now() + 40s;
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() < until) {
    pollfd readable{.fd = silent.get(), .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, 1000) <= 0) continue;
    closed = ::recv(silent.get(), chunk, sizeof chunk, MSG_DONTWAIT) == 0;
  }
  EXPECT_TRUE(closed);
}

// The caller's session ends after its connection was made: a start is refused. logind replaces
// its records by renaming (the helper's session watch sees it and closes the connection); a record
// changed in place is seen by the check at the start itself.
TEST_F(EngineServiceTest, AStartAfterTheSessionEndedIsRefused) {
  const struct {
    bool renamed;
    std::string answer;
  } cases[] = {
      {false,
       "error the engine service serves only root and the user of the active local session; user 65534 has no "
       "active local session"},
      {true, "(closed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.renamed ? "renamed" : "in place");
    const auto socket = start_engine_service("active-local");
    int to_parent[2], to_child[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    ASSERT_EQ(::pipe(to_child), 0);
    UniqueFd from_child(to_parent[0]), child_out(to_parent[1]), child_in(to_child[0]), to_child_end(to_child[1]);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    static constexpr char kRequest[] = "start 2\n{}";
    const pid_t pid = ::fork();
    if (pid == 0) {  // only async-signal-safe calls: the test has threads
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0)
        ::_exit(1);
      const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
      char line[512];
      if (::read(connection, line, sizeof line) <= 0) ::_exit(3);  // the greeting
      (void)!::write(child_out.get(), "g", 1);
      char go = 0;
      if (::read(child_in.get(), &go, 1) != 1) ::_exit(4);
      (void)!::send(connection, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
      const ssize_t got = ::read(connection, line, sizeof line);
      if (got > 0)
        (void)!::write(child_out.get(), line, static_cast<std::size_t>(got));
      else
        (void)!::write(child_out.get(), "(closed)\n", 9);
      ::_exit(0);
    }
    child_out.reset();
    child_in.reset();
    char greeted = 0;
    ASSERT_EQ(::read(from_child.get(), &greeted, 1), 1);
    const auto sessions =
        std::filesystem::path("/proc") / std::to_string(activators.back()) / "root/run/systemd/sessions";
    const std::string ended =
        "UID=65534\nUSER=test\nCLASS=user\nACTIVE=0\nSTATE=closing\nREMOTE=0\nSEAT=seat0\nTYPE=x11\n";
    if (c.renamed) {
      testing::write_text(sessions / ".c1.new", ended);
      std::filesystem::rename(sessions / ".c1.new", sessions / "c1");
      std::this_thread::sleep_for(500ms);
    } else {
      testing::write_text(sessions / "c1", ended);
    }
    (void)!::write(to_child_end.get(), "g", 1);
    std::string answer;
    char chunk[512];
    for (ssize_t got; (got = ::read(from_child.get(), chunk, sizeof chunk)) > 0;)
      answer.append(chunk, static_cast<std::size_t>(got));
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(answer.substr(0, answer.find('\n')), c.answer);
    EXPECT_FALSE(engine_left_behind_service());
  }
}

TEST_F(EngineServiceTest, OnlyTheUserOfTheActiveLocalSessionAndRootAreServed) {
  const std::string refused =
      "error the engine service serves only root and the user of the active local session; user 65534 has no "
      "active local session";
  const struct {
    const char* session;
    uid_t user;
    std::string first_line;
  } cases[] = {
      {"active-local", 65534, "korven-engine-helper 1"},
      {"active-local", 1000,
       "error the engine service serves only root and the user of the active local session; user "
       "1000 has no active local session"},
      {"remote", 65534, refused},
      {"inactive", 65534, refused},
      {"none", 65534, refused},
      {"none", 0, "korven-engine-helper 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.session) + " session, user " + std::to_string(c.user));
    const auto socket = start_engine_service(c.session);
    EXPECT_EQ(first_line_as(c.user, socket), c.first_line);
  }
}

TEST_F(EngineServiceTest, ProgramAsTheSessionUserConnectsWithoutAPrompt) {
  const auto socket = start_engine_service("active-local");
  EXPECT_EQ(run_probe("ConnectRunsTheEngineAndDisconnectEndsIt", socket, kNobody), 0)
      << testing::read_text(probe_errors());
  EXPECT_FALSE(engine_left_behind_service());
  // A crash of the program closes its connection: the service's helper ends the engine.
  EXPECT_EQ(run_probe("SigkillDuringAConnection", socket), 128 + SIGKILL);
  EXPECT_FALSE(engine_left_behind_service());
  EXPECT_EQ(pkexec_helpers(), 0u) << "pkexec was asked although the service serves this user";
}

// The real engine: root, served as itself, gets a root engine, which writes its log into its own
// folder; nobody's `clear` leaves root's engine alone, which root's own `clear` ends. Each
// helper's folder goes with its helper.
TEST_F(EngineServiceTest, RootsEngineIsRootsAlone) {
  namespace fs = std::filesystem;
  fs::remove(engine());
  fs::copy_file(KORVEN_SING_BOX, engine());
  ASSERT_TRUE(give_capabilities());
  const auto socket = start_engine_service("active-local");
  auto helper = engine_runners::connect_engine_service(socket);
  ASSERT_TRUE(helper.has_value() && *helper != nullptr) << (helper ? "no service" : helper.error());
  const std::string document = R"({"log":{"output":"root.log"}})";
  auto started = (*helper)->request("start " + std::to_string(document.size()), document);
  ASSERT_TRUE(started.has_value() && started->starts_with("started ")) << (started ? *started : started.error());
  const int engine_pid = std::stoi(started->substr(8));
  const auto folders = fs::path("/proc") / std::to_string(activators.back()) / "root/run/korven-engine-helper";
  const auto written = [&] {
    for (const auto& folder : fs::directory_iterator(folders))
      if (fs::exists(folder.path() / "root.log")) return true;
    return false;
  };
  for (int i = 0; i < 100 && !written(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(written());
  EXPECT_EQ(owner_of_process(engine_pid), 0u);

  EXPECT_EQ(run_probe("ClearPassesOverRootsEngine", socket), 0) << testing::read_text(probe_errors());
  EXPECT_TRUE(alive(engine_pid)) << "nobody's clear ended root's engine";
  EXPECT_EQ(text_of((*helper)->request("clear")), "ok 1");
  EXPECT_EQ(text_of((*helper)->request("wait " + std::to_string(engine_pid))), "exited 137");

  helper->reset();
  for (int i = 0; i < 100 && !fs::is_empty(folders); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(fs::is_empty(folders)) << fs::directory_iterator(folders)->path();
}

// The table of hostile documents through the real helper, in both modes, as nobody: each
// refused with its text, nothing written, no engine left.
TEST_F(EngineServiceTest, HostileDocumentsAreRefusedInBothModes) {
  const auto socket = start_engine_service("active-local");
  for (const auto& through : {std::filesystem::path("/nonexistent/engine-helper.sock"), socket}) {
    SCOPED_TRACE(through);
    EXPECT_EQ(run_probe("HostileDocumentsAreRefusedByTheHelper", through), 0) << testing::read_text(probe_errors());
    EXPECT_FALSE(engine_left_behind_service());
  }
  EXPECT_EQ(pkexec_helpers(), 1u);
}

// Beside the failing engine, a program that logs its capabilities and then stays, run by the
// engine as a document could make the real one run it: it has no capabilities, and it ends with
// the connection.
TEST_F(EngineServiceTest, AProgramTheEngineRunsHasNoCapabilitiesAndEndsWithIt) {
  const auto program = install / "resources" / "failing-engine-exec";
  const auto sleeper = install / "resources" / "sleeper";
  std::filesystem::copy_file("/bin/sleep", sleeper);
  testing::write_text(
      program, "#!/bin/sh\ngrep '^Cap' /proc/self/status | sed 's/^/child /' >&2\nexec " + sleeper.string() + " 600\n");
  std::filesystem::permissions(program, std::filesystem::perms(0755));
  const auto sleeping = [&] {
    for (int i = 0; i < 50; ++i) {
      bool running = false;
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        running = running || (!error && exe == sleeper && alive(std::stoi(entry.path().filename())));
      }
      if (!running) return false;
      std::this_thread::sleep_for(100ms);
    }
    (void)platform::linux_impl::end_processes_of(sleeper);
    return true;
  };
  const auto socket = start_engine_service("active-local");
  for (const auto& through : {std::filesystem::path("/nonexistent/engine-helper.sock"), socket}) {
    SCOPED_TRACE(through);
    EXPECT_EQ(run_probe("AProgramTheEngineRunsHasNoCapabilities", through), 0) << testing::read_text(probe_errors());
    EXPECT_FALSE(engine_left_behind_service());
    EXPECT_FALSE(sleeping()) << "a program the engine started outlived the connection";
  }
}

// A helper killed under a running engine: the program's status turns false and its next connect
// starts a helper again (a second pkexec helper here).
TEST_F(EngineHelperTest, AKilledHelperCountsAsEndedAndIsStartedAgain) {
  const auto ready = config / "ready";
  int status = -1;
  std::thread probe([&] { status = run_probe("AHelperThatDiedIsStartedAgain"); });
  for (int i = 0; i < 300 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(50ms);
  {
    std::lock_guard guard(helpers_lock);
    ASSERT_EQ(helpers.size(), 1u);
    ::kill(helpers.front(), SIGKILL);
  }
  probe.join();
  EXPECT_EQ(status, 0) << testing::read_text(probe_errors());
  EXPECT_EQ(pkexec_helpers(), 2u);
  EXPECT_FALSE(engine_left());
}

TEST_F(EngineServiceTest, ARefusedUserFallsBackToPkexec) {
  const auto socket = start_engine_service("remote");
  EXPECT_EQ(run_probe("ConnectRunsTheEngineAndDisconnectEndsIt", socket), 0) << testing::read_text(probe_errors());
  EXPECT_EQ(pkexec_helpers(), 1u);
  EXPECT_NE(testing::read_text(probe_errors()).find("user 65534 has no active local session"), std::string::npos)
      << testing::read_text(probe_errors());
  EXPECT_FALSE(engine_left());
}

TEST_F(EngineServiceTest, OnlyASocketRootSetUpIsUsed) {
  namespace fs = std::filesystem;
  using engine_runners::connect_engine_service;
  const auto real = start_engine_service("none");
  ASSERT_FALSE(real.empty());
  auto served = connect_engine_service(real);
  ASSERT_TRUE(served.has_value()) << served.error();
  EXPECT_NE(*served, nullptr);

  const auto make_folder = [this](const std::string& name, fs::perms mode, uid_t owner) {
    const auto folder = tmp.path() / name;
    fs::create_directories(folder);
    fs::permissions(folder, mode);
    EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0);
    return folder;
  };
  // nobody's own links to the real socket and to its folder.
  const auto links = make_folder("links", fs::perms(0755), 0);
  fs::create_symlink(real, links / "engine-helper.sock");
  ASSERT_EQ(::lchown((links / "engine-helper.sock").c_str(), kNobody, kNobody), 0);
  fs::create_directory_symlink(real.parent_path(), tmp.path() / "folder-link");
  ASSERT_EQ(::lchown((tmp.path() / "folder-link").c_str(), kNobody, kNobody), 0);
  // A listener of nobody's: in nobody's folder, in a folder anyone may write, and behind a socket
  // file of root's (bound as root, then listening as nobody).
  const auto listen_as_nobody = [this](const fs::path& socket, bool bind_as_root) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int lookalike = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (bind_as_root && ::bind(lookalike, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0)
        ::_exit(1);
      if (!bind_as_root && ::bind(lookalike, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
      if (::listen(lookalike, 4) != 0) ::_exit(1);
      (void)!::write(ready[1], "r", 1);
      for (;;) {
        const int caller = ::accept(lookalike, nullptr, nullptr);
        (void)!::write(caller, "korven-engine-helper 1\n", 23);  // a convincing lookalike
      }
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    activators.push_back(pid);
  };
  const auto nobodys = make_folder("nobodys", fs::perms(0755), kNobody);
  listen_as_nobody(nobodys / "engine-helper.sock", false);
  const auto open_folder = make_folder("open", fs::perms(0777), 0);
  listen_as_nobody(open_folder / "engine-helper.sock", false);
  ASSERT_EQ(::lchown((open_folder / "engine-helper.sock").c_str(), 0, 0), 0);
  const auto roots_file = make_folder("roots-file", fs::perms(0755), 0);
  listen_as_nobody(roots_file / "engine-helper.sock", true);

  const struct {
    fs::path socket;
    std::string error;  // empty: no service there, pkexec as before
  } cases[] = {
      {links / "engine-helper.sock", "not a socket of root's"},
      {tmp.path() / "folder-link" / "engine-helper.sock", "its folder is not usable"},
      {nobodys / "engine-helper.sock", "its folder is not root's alone"},
      {open_folder / "engine-helper.sock", "its folder is not root's alone"},
      {roots_file / "engine-helper.sock", "the listener is not root"},
      {real.parent_path() / "absent.sock", ""},
      {tmp.path() / "absent-folder" / "engine-helper.sock", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.socket);
    auto helper = connect_engine_service(c.socket);
    if (c.error.empty()) {
      ASSERT_TRUE(helper.has_value()) << helper.error();
      EXPECT_EQ(*helper, nullptr);
    } else {
      ASSERT_FALSE(helper.has_value());
      EXPECT_NE(helper.error().find(c.error), std::string::npos) << helper.error();
    }
  }
}

}  // namespace
}  // namespace korven
