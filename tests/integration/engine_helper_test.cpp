// The privileged engine helper for real: the test, as root, stands in for pkexec's switch of
// user (a launcher service that starts the helper as root on the socket the program hands it),
// and the program side runs as user nobody in a copy of this test program. So program and
// helper are really different users. Root only; skipped otherwise.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/linux/helper_channel.hpp"
#include "platform/linux/leftovers.hpp"
#include "support/engine_fixture.hpp"
#include "vpn/commands.hpp"
#include "vpn/supervisor.hpp"

extern char** environ;

namespace korven {
namespace {

using namespace std::chrono_literals;
using platform::linux_impl::UniqueFd;

constexpr uid_t kNobody = 65534;
const vpn::VpnConfig kRecord{"", "127.0.0.1", 443, "b5c0a3c6-5d2e-4f4a-9a1b-3c7e2f1d0a99",
                             "jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0", "6ba8", "www.microsoft.com"};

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
  struct stat info {};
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
    ASSERT_EQ(platform.LinuxPlatform::start_engine_helper(), platform::ElevationOutcome::Started);
  }
  std::filesystem::path folder() const { return *platform.roaming_dir.value() / "com.korven.client"; }
  int held_pid() {
    std::lock_guard lock(state.child_lock);
    return state.process ? state.process->pid() : 0;
  }
};

// The failure text when there is one, for the test's report.
std::string text_of(const Result<bool>& result) { return result ? "true" : result.error(); }

TEST_F(HelperProbe, ConnectRunsTheEngineAsRootAndDisconnectEndsIt) {
  ASSERT_EQ(text_of(vpn::connect_vpn(kRecord, state, context)), "true");
  const int engine = held_pid();
  EXPECT_EQ(owner_of_process(engine), 0u);
  EXPECT_NE(testing::read_text(folder() / "singbox.log").find("failing engine started"), std::string::npos);
  struct stat log {};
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
    if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv") || !std::filesystem::exists("/usr/bin/python3"))
      GTEST_SKIP() << "needs root, setpriv and python3 to run program and helper as different users";
    namespace fs = std::filesystem;
    fs::permissions(tmp.path(), fs::perms(0755));
    install = tmp.path() / "install";
    fs::create_directories(install / "resources");
    fs::copy_file(std::string(KORVEN_BINARY_DIR) + "/korven-engine-helper", install / "korven-engine-helper");
    fs::copy_file(KORVEN_FAILING_ENGINE, engine());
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
        platform::linux_impl::HelperChannel channel(caller.get());
        (void)channel.read_exact(1);
        UniqueFd program_socket = channel.take_passed_fd();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, program_socket.get(), STDIN_FILENO);
        const std::string helper = (install / "korven-engine-helper").string();
        char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
        pid_t pid = 0;
        const bool started = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (started) {
          std::lock_guard guard(helpers_lock);
          helpers.push_back(pid);
        }
        (void)!::write(caller.get(), started ? "0" : "127", started ? 1 : 3);
      }
    });
  }

  // Runs one probe case as nobody; its exit status (or 128 + signal).
  int run_probe(const std::string& name) {
    const std::string filter = "--gtest_filter=HelperProbe." + name;
    const std::string exe = (install / "korven_tests").string();
    const std::vector<std::string> words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                            "env", "PATH=" + stand_in_pkexec_dir().string() + ":/usr/bin:/bin",
                                            "HOME=" + config.string(), "KORVEN_HELPER_PROBE=1",
                                            "KORVEN_TEST_LAUNCHER=" + service_name,
                                            "KORVEN_HELPER_PROBE_CONFIG=" + config.string(),
                                            "KORVEN_HELPER_PROBE_INSTALL=" + install.string(), exe, filter};
    std::vector<char*> argv;
    for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
      {"ConnectRunsTheEngineAsRootAndDisconnectEndsIt", 0},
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
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(engine_left());
}

}  // namespace
}  // namespace korven
