// The pkexec relaunch, with stand-in pkexec programs placed first on PATH.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/linux_platform.hpp"
#include "support/temp_dir.hpp"

namespace korven {
namespace {

using platform::RelaunchOutcome;

// Calls relaunch_elevated with shell scripts in the role of pkexec and checks which outcome it
// reports. A test writes its scripts into a private bin folder and then puts that folder first on
// PATH. The environment belongs to the whole process, so SetUp saves PATH and XDG_RUNTIME_DIR and
// TearDown puts them back.
class PkexecRelaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, because the pointer from getenv may not survive a later setenv.
    saved_path_ = std::getenv("PATH");
    saved_runtime_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    // Empty stands for "was not set", so the variable is removed rather than set to nothing.
    if (saved_runtime_.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
  }
  std::filesystem::path script(const std::string& name, const std::string& body) {
    const auto file = dir_.path() / "bin" / name;
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(host_.write_file(file, "#!/bin/sh\n" + body + "\n", platform::FileAccess::Shared));
    // Shared access gives no execute bit, and the scripts have to be executable.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
  }
  // The system folders stay behind ours because the scripts need tools such as sleep.
  void use_only_our_bin() { ::setenv("PATH", ((dir_.path() / "bin").string() + ":/usr/bin:/bin").c_str(), 1); }

  testing::TempDir dir_;
  platform::linux_impl::LinuxPlatform host_;
  std::string saved_path_, saved_runtime_;
};

TEST_F(PkexecRelaunch, StartedWhenTheElevatedCopySignalsWithItsArgumentsAndDisplay) {
  // pkexec runs what it is given; the "copy" records what it got, then signals and stays up a bit.
  script("pkexec", R"(exec "$@")");
  const auto record = dir_.path() / "record";
  // The record is written before the signal, so it is complete once the relaunch reports Started.
  const auto copy = script("copy", "echo \"$DISPLAY|$1|$2\" > " + record.string() +
                                       "; printf 1 > \"$KORVEN_ELEVATION_NOTIFY\"; sleep 0.2");
  use_only_our_bin();
  ::setenv("DISPLAY", ":42", 1);
  // The space in the second argument shows that arguments are not joined and split again.
  const std::vector<std::string> args = {"one", "two words"};
  EXPECT_EQ(host_.relaunch_elevated(copy, args), RelaunchOutcome::Started);
  EXPECT_EQ(host_.read_file(record).value(), ":42|one|two words\n");
}

TEST_F(PkexecRelaunch, RefusedWhenPkexecEndsWithoutTheCopy) {
  // Even exit code 0 is a refusal, since no copy has signalled.
  for (const char* body : {"exit 126", "exit 127", "exit 0"}) {
    script("pkexec", body);
    use_only_our_bin();
    EXPECT_EQ(host_.relaunch_elevated("/bin/true", {}), RelaunchOutcome::Refused) << body;
  }
}

TEST_F(PkexecRelaunch, UnavailableWithoutPkexec) {
  ::setenv("PATH", (dir_.path() / "empty").c_str(), 1);
  EXPECT_EQ(host_.relaunch_elevated("/bin/true", {}), RelaunchOutcome::Unavailable);
}

}  // namespace
}  // namespace korven
