/*
 * Replaces process creation with a script that the test writes in runs before the code under test
 * launches anything. Each launch goes through the platform's launcher to next_child(), which takes
 * the next Run, writes its log and returns a FakeChild. The child's control is also kept in
 * children, where the test can steer it or see how it ended. The number of children is thus also
 * the position in the script.
 */
#pragma once
// A temporary installation for engine tests: an executable folder with resources/ and an
// application data folder, on a TestPlatform whose launches the test scripts, with a TestRunner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/app_context.hpp"
#include "support/fake_child.hpp"
#include "support/temp_dir.hpp"
#include "support/test_platform.hpp"
#include "support/test_runner.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::testing {

inline void write_text(const std::filesystem::path& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  // A missing file and an empty one both give "".
  content << in.rdbuf();
  return content.str();
}

class EngineFixture : public ::testing::Test {
 protected:
  // One launch of the scripted engine: what it leaves in its log, how many polls it survives.
  struct Run {
    std::string log;
    // With 2, the first two exit queries answer "running" and the third "ended", with exit code 0
    // unless the test changes it.
    int polls_alive;
  };
  static constexpr int kSurvives = 1000;

  EngineFixture() {
    platform.roaming_dir = tmp.path() / "config";
    platform.executable = bin_dir() / "korven";
    // Only the program's folders are made here. app_dir() must exist by the first launch, since
    // write_text() creates no folders and reports no error.
    std::filesystem::create_directories(bin_dir() / "resources");
    platform.launcher = [this](const platform::LaunchOptions&) { return next_child(); };
  }

  std::filesystem::path bin_dir() const { return tmp.path() / "bin"; }
  std::filesystem::path app_dir() const { return tmp.path() / "config" / "com.korven.client"; }
  std::string engine_name() { return platform.executable_file_name("sing-box"); }
  std::filesystem::path engine_path() { return bin_dir() / "resources" / engine_name(); }
  std::filesystem::path config_path() const { return app_dir() / "config.json"; }

  Result<std::unique_ptr<platform::ChildProcess>> next_child() {
    // With two runs scripted, the third launch finds two children and fails here instead of
    // starting a real process.
    if (children.size() >= runs.size()) return failure("the test scripted no further launch");
    const Run& run = runs[children.size()];
    write_text(app_dir() / "singbox.log", run.log);
    auto control = std::make_shared<FakeChildControl>();
    control->queries_until_exit = run.polls_alive;
    // Moves the script on by one, so it must come after the run was picked by the old size.
    children.push_back(control);
    return std::unique_ptr<platform::ChildProcess>(std::make_unique<FakeChild>(control));
  }

  bool is_running() {
    // Taken because the code under test may change the flag from another thread.
    std::lock_guard lock(state.flag_lock);
    return state.is_running;
  }
  bool holds_child() {
    std::lock_guard lock(state.child_lock);
    return state.process != nullptr;
  }

  // The order matters: runner, state and context are built on members declared above them, and the
  // folder, declared first, is removed last.
  TempDir tmp;
  TestPlatform platform;
  TestRunner runner{platform};
  vpn::VpnState state{runner};
  AppContext context{platform};
  std::vector<Run> runs;
  std::vector<std::shared_ptr<FakeChildControl>> children;
};

}  // namespace korven::testing
