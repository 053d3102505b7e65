// The Linux platform against real child processes and real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "engine_runners/linux/direct_runner.hpp"
#include "platform/linux/leftovers.hpp"
#include "platform/linux/native_platform.hpp"
#include "platform/linux/posix/spawn.hpp"
#include "platform/linux/posix/unique_fd.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korven {
namespace {

using namespace std::chrono_literals;

// Starts real shells, copies of /bin/sleep and temporary files, and compares what the platform
// object reports with what the kernel shows through kill, stat and lstat. The tests share this one
// object but build their own folders and children. Most children come from launch_shell as an
// owning handle, so a test that stops early still ends its child. The clean-up tests run several
// processes from one file or from files with equal names and check which of them survive;
// launch_as_nobody adds a process of another user where that is possible.
platform::linux_impl::LinuxPlatform host;

std::unique_ptr<platform::ChildProcess> launch_shell(const std::string& script,
                                                     platform::OutputFile* stderr_sink = nullptr) {
  // The text after << is evaluated only when the check fails, so error() is not asked of a
  // successful launch.
  auto child = host.launch({.program = "/bin/sh", .args = {"-c", script}, .stderr_sink = stderr_sink});
  EXPECT_TRUE(child.has_value()) << child.error();
  return std::move(*child);
}

// Signal 0 delivers nothing and only asks whether the pid could be signalled. A zombie still
// counts, so false for a child of our own means it has been reaped as well.
bool alive(int pid) { return ::kill(pid, 0) == 0; }

// The spawner's descriptor table and environment choice, read back through a pipe the child
// writes to as its descriptor 3.
TEST(LinuxSpawn, DescriptorsEnvironmentAndSearch) {
  using platform::linux_impl::spawn;
  using platform::linux_impl::SpawnRequest;
  // Set in this process, so a child sees it only by inheriting the environment.
  const testing::ScopedEnv marker("KORVEN_SPAWN_MARKER", "present");
  // Takes the request by value so that it can add the pipe to it. Returns everything the child
  // wrote to descriptor 3, or "failed: " and the reason.
  const auto run = [](SpawnRequest request) -> std::string {
    int ends[2];
    // Close-on-exec on both ends: the started program has the pipe only where the request puts it,
    // as descriptor 3.
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    platform::linux_impl::UniqueFd reader(ends[0]), writer(ends[1]);
    request.descriptors.push_back({.child_fd = 3, .parent_fd = writer.get()});
    auto pid = spawn(request);
    if (!pid) return "failed: " + pid.error();
    // Our write end has to close before the reading starts; while it is open, read would not see
    // the end of the pipe and the loop would hang.
    writer.reset();
    std::string out;
    char buffer[256];
    // Ends on 0, when the last writer has closed, or on -1 for an error.
    for (ssize_t got; (got = ::read(reader.get(), buffer, sizeof buffer)) > 0;) out.append(buffer, got);
    // spawn hands back a bare pid, so the child is reaped here by hand.
    int status = 0;
    ::waitpid(*pid, &status, 0);
    return out;
  };
  // The shell puts "none" in place of an unset or empty variable, which makes a missing marker
  // visible.
  const std::string print_marker = "printf '%s' \"${KORVEN_SPAWN_MARKER:-none}\" >&3";
  EXPECT_EQ(run({.program = "/bin/sh", .args = {"-c", print_marker}}), "present");
  EXPECT_EQ(run({.program = "/bin/sh", .args = {"-c", print_marker}, .empty_environment = true}), "none");
  // Standard output to the null device: nothing of it reaches the pipe; by name through PATH.
  EXPECT_EQ(run({.program = "sh",
                 .args = {"-c", "echo lost; echo kept >&3"},
                 .descriptors = {{.child_fd = STDOUT_FILENO}},
                 .search_path = true}),
            "kept\n");
  EXPECT_TRUE(run({.program = "sh", .args = {"-c", "true"}}).starts_with("failed: "));  // no search: no program
  EXPECT_TRUE(run({.program = "/nonexistent/program"}).starts_with("failed: "));
}

TEST(LinuxProcess, ExitQueryWaitAndStatus) {
  auto child = launch_shell("sleep 0.3; exit 7");
  // Two layers: the outer one is whether the query worked, the inner one is empty while the child
  // still runs.
  EXPECT_EQ(child->try_exit_status().value(), std::nullopt);
  EXPECT_EQ(child->wait().value(), 7);
  // The system reports an ended child only once, so this answer and the next must come from what
  // the handle kept.
  EXPECT_EQ(child->try_exit_status().value(), std::optional<int>(7));
  EXPECT_EQ(child->wait().value(), 7);  // asking again is harmless
}

TEST(LinuxProcess, KillEndsARunningChild) {
  // exec turns the shell into the sleep itself, so the kill hits the process that matters and
  // cannot leave an orphaned sleep behind.
  auto child = launch_shell("exec sleep 30");
  ASSERT_TRUE(child->kill().has_value());
  // Death by a signal is reported the way shells do it, as 128 plus the signal number: SIGKILL is
  // 9, which gives 137.
  EXPECT_EQ(child->wait().value(), 128 + SIGKILL);
  EXPECT_TRUE(child->kill().has_value());  // killing an ended child is not an error
}

TEST(LinuxProcess, DroppingTheHandleKillsAndReapsTheChild) {
  int pid = 0;
  {
    auto child = launch_shell("exec sleep 30");
    // Copied out because the handle is gone by the time the pid is checked.
    pid = child->pid();
    EXPECT_TRUE(alive(pid));
  }
  // There is no polling here: the destructor must have killed and reaped the child before it
  // returns.
  EXPECT_FALSE(alive(pid));  // reaped: not even a zombie remains
}

TEST(LinuxProcess, StandardErrorGoesToTheFileAndStandardOutputNowhere) {
  testing::TempDir dir;
  auto log = host.create_output_file(dir.path() / "child.log");
  ASSERT_TRUE(log.has_value()) << log.error();
  auto child = launch_shell("echo to-stdout; echo to-stderr >&2", log->get());
  // Waiting first makes sure the shell has finished writing before the file is read.
  EXPECT_EQ(child->wait().value(), 0);
  EXPECT_EQ(host.read_file(dir.path() / "child.log").value(), "to-stderr\n");
}

TEST(LinuxProcess, LaunchFailuresCarryTheSystemText) {
  // A program that cannot be executed shows up as an error of launch itself, not as a child with
  // an odd exit code.
  auto missing = host.launch({.program = "/nonexistent/sing-box", .args = {}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  testing::TempDir dir;
  // Shared access sets no execute bit, and without one the system refuses to run the file even for
  // root.
  ASSERT_TRUE(host.write_file(dir.path() / "not-executable", "#!/bin/sh\n", platform::FileAccess::Shared));
  auto denied = host.launch({.program = dir.path() / "not-executable", .args = {}});
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error(), "Permission denied (os error 13)");
}

bool can_switch_user() { return ::geteuid() == 0 && std::filesystem::exists("/usr/bin/setpriv"); }

// Runs `program` as user nobody (through setpriv), or nothing when this process cannot.
std::unique_ptr<platform::ChildProcess> launch_as_nobody(const std::filesystem::path& program) {
  if (!can_switch_user()) return nullptr;
  // setpriv drops its user, group and extra groups and then becomes the program in the same
  // process, so the handle's pid is the program's. The program gets "30" as its only argument.
  auto child = host.launch({.program = "/usr/bin/setpriv",
                            .args = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string(), "30"}});
  EXPECT_TRUE(child.has_value()) << child.error();
  return child ? std::move(*child) : nullptr;
}

TEST(LinuxProcess, LeftoverCleanUpEndsOnlyProcessesOfThatVeryFile) {
  testing::TempDir dir;
  // User nobody needs search permission on the folder to start a program inside it.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  const auto engine = dir.path() / "sing-box";
  const auto lookalike = dir.path() / "other" / "sing-box";  // same name, another file
  std::filesystem::create_directory(lookalike.parent_path());
  std::filesystem::permissions(lookalike.parent_path(), std::filesystem::perms(0755));
  std::filesystem::copy_file("/bin/sleep", engine);
  std::filesystem::copy_file("/bin/sleep", lookalike);
  // A hard link shares the inode, so a process started as "renamed" runs the same file although
  // its path differs.
  std::filesystem::create_hard_link(engine, dir.path() / "renamed");  // another name, the same file

  auto released = host.launch({.program = engine, .args = {"30"}});
  auto held = host.launch({.program = engine, .args = {"30"}});
  auto through_link = host.launch({.program = dir.path() / "renamed", .args = {"30"}});
  auto same_name = host.launch({.program = lookalike, .args = {"30"}});
  // Null when the user cannot be switched, so it is left out of the assertion below and checked on
  // its own.
  auto other_users = launch_as_nobody(lookalike);
  ASSERT_TRUE(released && held && through_link && same_name);
  const int released_pid = (*released)->pid();
  (*released)->release();              // as if an earlier run had started it
  std::this_thread::sleep_for(100ms);  // setpriv has become the program by now

  // released, held and through_link run this very file, which makes three. The processes of the
  // lookalike have the same name but another inode, and they are not counted.
  EXPECT_EQ(platform::linux_impl::end_processes_of(engine).value(), 3);
  EXPECT_EQ((*held)->wait().value(), 128 + SIGKILL);
  EXPECT_EQ((*through_link)->wait().value(), 128 + SIGKILL);
  // No handle can wait for the released child any more, so it gets up to 50 times 20 ms, one
  // second, to disappear.
  for (int i = 0; i < 50 && alive(released_pid); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(alive(released_pid)) << "the released child is killed and reaped, not left a zombie";
  EXPECT_EQ((*same_name)->try_exit_status().value(), std::nullopt);
  if (other_users)
    EXPECT_EQ(other_users->try_exit_status().value(), std::nullopt);
  else
    std::cout << "[ note ] not root or no setpriv: the other user's process was not tried\n";

  std::filesystem::remove(dir.path() / "missing");
  // A file that does not exist is an error, not a count of zero.
  EXPECT_FALSE(platform::linux_impl::end_processes_of(dir.path() / "missing").has_value());
}

// The program run as root (no helper) ends only engines that ran as root: never the engine
// another user runs from the same file.
TEST(LinuxProcess, TheProgramAsRootEndsOnlyRootsEngines) {
  testing::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  const auto engine = dir.path() / "sing-box";
  std::filesystem::copy_file("/bin/sleep", engine);
  auto users = launch_as_nobody(engine);
  if (!users || ::geteuid() != 0) GTEST_SKIP() << "needs root and setpriv";
  auto roots = host.launch({.program = engine, .args = {"30"}});
  ASSERT_TRUE(roots.has_value());
  std::this_thread::sleep_for(100ms);  // setpriv has become the program by now
  // Two processes run this file, yet the count is 1 because only root's is ended.
  EXPECT_EQ(engine_runners::DirectRunner(host).end_leftovers(engine).value(), 1);
  EXPECT_EQ((*roots)->wait().value(), 128 + SIGKILL);
  EXPECT_EQ(users->try_exit_status().value(), std::nullopt);
  // The other user's process survived on purpose, so the test ends and reaps it itself.
  ASSERT_TRUE(users->kill().has_value());
  (void)users->wait();
}

// Run inside a copy of this test program (below): ends the processes of its own file and must
// survive to report success.
TEST(LeftoverProbe, SurvivesEndingItsOwnFile) {
  // In an ordinary run the file would be the test program itself, and the clean-up could end other
  // tests running from it at the same time.
  if (std::getenv("KORVEN_SELF_KILL_PROBE") == nullptr) GTEST_SKIP() << "only inside the probe copy";
  // Zero, because the only process running the copy is the caller, which is passed over.
  EXPECT_EQ(platform::linux_impl::end_processes_of(host.executable_path().value()).value(), 0);
}

TEST(LinuxProcess, LeftoverCleanUpNeverTouchesTheCaller) {
  testing::TempDir dir;
  const auto probe = dir.path() / ("korven-probe-" + std::to_string(::getpid()));
  // A copy is a file of its own, so the probe's clean-up does not match this process, which runs
  // the original.
  std::filesystem::copy_file(host.executable_path().value(), probe);
  // The variable is needed only while the child starts, and the lambda's end restores it. It must
  // reach the child: a skipped probe would exit with 0 too.
  auto child = [&] {
    const testing::ScopedEnv probe_copy("KORVEN_SELF_KILL_PROBE", "1");
    return host.launch({.program = probe, .args = {"--gtest_filter=LeftoverProbe.*"}});
  }();
  ASSERT_TRUE(child.has_value());
  // 0 means the probe's test passed; had it killed itself, this would be 137.
  EXPECT_EQ((*child)->wait().value(), 0);
}

TEST(LinuxProcess, AReleasedChildIsReapedWhenItEnds) {
  auto child = launch_shell("sleep 0.2");
  const int pid = child->pid();
  child->release();
  child.reset();  // a released child is not killed when its handle goes
  bool gone = false;
  // Up to 100 times 20 ms, two seconds, for a child that ends after 0.2 s.
  for (int i = 0; i < 100 && !gone; ++i) {
    std::this_thread::sleep_for(20ms);
    gone = !alive(pid);  // a zombie still answers kill(pid, 0)
  }
  EXPECT_TRUE(gone);
}

TEST(LinuxFiles, OwnerOnlyFoldersAndFiles) {
  testing::TempDir dir;
  const auto folder = dir.path() / "a" / "b" / "com.korven.client";
  ASSERT_TRUE(host.create_directories(folder, platform::FileAccess::Owner));
  ASSERT_TRUE(host.create_directories(folder, platform::FileAccess::Owner));  // exists: fine
  struct stat info{};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const auto file = folder / "config.json";
  // Longer and more open than the second write, which therefore has to cut the file and narrow its
  // mode. Without the cut it would read "{}much longer first text".
  ASSERT_TRUE(host.write_file(file, "a much longer first text", platform::FileAccess::Shared));
  ASSERT_TRUE(host.write_file(file, "{}", platform::FileAccess::Owner));
  EXPECT_EQ(host.read_file(file).value(), "{}");  // written whole, never appended
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LinuxFiles, AnOlderFolderIsNarrowedToItsOwnerWithoutFollowingLinks) {
  testing::TempDir dir;
  const auto folder = dir.path() / "com.korven.client";
  const auto outside = dir.path() / "outside.txt";
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  // The modes are set explicitly so that the umask of the test run does not matter.
  for (const auto& file : {folder / "config.json", folder / "singbox.log", outside}) {
    std::ofstream(file) << "x";
    std::filesystem::permissions(file, std::filesystem::perms(0644));
  }
  // Changing modes through this link would turn the file outside from 0644 into 0600.
  std::filesystem::create_symlink(outside, folder / "config_type.txt");
  std::filesystem::create_directory(folder / "sub");

  ASSERT_TRUE(host.restrict_to_owner(folder));
  const auto mode = [](const std::filesystem::path& path) {
    // lstat looks at the entry itself and would not follow a link.
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  };
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(folder / "config.json"), 0600u);
  EXPECT_EQ(mode(folder / "singbox.log"), 0600u);
  EXPECT_EQ(mode(outside), 0644u);  // the planted link changed nothing

  // The engine's log is owner only, also when an older file was readable by others.
  std::filesystem::permissions(folder / "singbox.log", std::filesystem::perms(0644));
  ASSERT_TRUE(host.create_output_file(folder / "singbox.log"));
  EXPECT_EQ(mode(folder / "singbox.log"), 0600u);
  ASSERT_TRUE(host.create_output_file(folder / "vpn_new.log"));
  EXPECT_EQ(mode(folder / "vpn_new.log"), 0600u);
  EXPECT_EQ(host.restrict_to_owner(dir.path() / "missing").error(), "No such file or directory (os error 2)");
}

TEST(LinuxFiles, FailuresCarryTheSystemText) {
  testing::TempDir dir;
  ASSERT_TRUE(host.write_file(dir.path() / "plain", "x", platform::FileAccess::Shared));
  // "plain" is a file, so it cannot serve as a parent folder.
  EXPECT_EQ(host.create_directories(dir.path() / "plain" / "sub", platform::FileAccess::Owner).error(),
            "Not a directory (os error 20)");
  // write_file does not create missing parent folders.
  EXPECT_EQ(host.write_file(dir.path() / "missing" / "f", "x", platform::FileAccess::Owner).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(host.read_file(dir.path() / "nothing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(host.os_error_text(13), "Permission denied (os error 13)");
}

TEST(LinuxPaths, XdgFoldersFollowTheEnvironment) {
  const testing::ScopedEnv home("HOME", "/home/someone");
  // The XDG rules accept only absolute paths, so the data folder falls back to .local/share under
  // HOME.
  const testing::ScopedEnv data("XDG_DATA_HOME", "relative/is/ignored");
  {
    const testing::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/xdg-config");
    EXPECT_EQ(host.roaming_app_data_dir().value(), "/tmp/xdg-config");
    EXPECT_EQ(host.local_app_data_dir().value(), "/home/someone/.local/share");
  }
  const testing::ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(host.roaming_app_data_dir().value(), "/home/someone/.config");
}

TEST(LinuxPlatform, FiletimeClockCountsFrom1601) {
  const auto now = host.clock().filetime_now();
  // 2024-01-01 is 133485408000000000 in FILETIME; a correct clock is past it and not absurdly so.
  EXPECT_GT(now, 133'485'408'000'000'000ULL);
  // The bounds lie 6,514,592,000,000,000 steps of 100 ns apart, about 20.6 years, so this one
  // falls in 2044. A count from 1970 in the same steps would be near 17,000,000,000,000,000 and
  // fail the lower bound.
  EXPECT_LT(now, 140'000'000'000'000'000ULL);
}

}  // namespace
}  // namespace korven
