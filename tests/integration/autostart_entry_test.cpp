// The login autostart entry as GIO reads it back: the command names this program however its
// path is spelled, and an entry the user switched off counts as off.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/glib_handle.hpp"
#include "support/temp_dir.hpp"
#include "support/test_platform.hpp"

namespace korven::platform {
namespace {

class AutostartEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { platform.roaming_dir = dir.path() / "config"; }
  std::filesystem::path entry() const { return dir.path() / "config/autostart/com.korven.client.desktop"; }

  testing::TempDir dir;
  testing::TestPlatform platform;
};

TEST_F(AutostartEntryTest, TheCommandGivesBackTheProgramPathWhateverItHolds) {
  for (const std::string folder : {"bin", "My Apps", R"(a"b`c$d\e'f)"}) {
    // GIO counts an entry whose program is missing as none: the programs exist.
    const std::string program = (dir.path() / folder / "korven").string();
    SCOPED_TRACE(program);
    std::filesystem::create_directories(dir.path() / folder);
    std::filesystem::copy_file("/bin/true", program);
    platform.executable = std::filesystem::path(program);
    ASSERT_TRUE(platform.set_start_at_login(true));
    EXPECT_EQ(platform.starts_at_login(), true);

    const GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entry().c_str()));
    ASSERT_TRUE(info);
    const GCharPtr exec(g_desktop_app_info_get_string(info.get(), "Exec"));
    // GIO splits Exec as a shell would.
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec.get(), nullptr, &argv, nullptr));
    const Owned<gchar*, g_strfreev> words(argv);
    ASSERT_EQ(g_strv_length(argv), 2U);
    EXPECT_EQ(std::string(argv[0]), program);
    EXPECT_EQ(std::string(argv[1]), "--background");
  }
  ASSERT_TRUE(platform.set_start_at_login(false));
  EXPECT_FALSE(std::filesystem::exists(entry()));
  EXPECT_EQ(platform.starts_at_login(), false);
  EXPECT_TRUE(platform.set_start_at_login(false));  // already off
}

TEST_F(AutostartEntryTest, AnEntryTheUserSwitchedOffOrBrokeCountsAsOff) {
  const std::pair<const char*, bool> cases[] = {
      {"[Desktop Entry]\nType=Application\nName=KORVEN\nExec=/bin/true\n", true},
      {"[Desktop Entry]\nType=Application\nName=KORVEN\nExec=/bin/true\nHidden=true\n", false},
      {"[Desktop Entry]\nType=Application\nName=KORVEN\nExec=/bin/true\nX-GNOME-Autostart-enabled=false\n", false},
      // The program is gone (uninstalled): nothing would start.
      {"[Desktop Entry]\nType=Application\nName=KORVEN\nExec=/nonexistent/korven\n", false},
      {"not a desktop entry at all", false},
  };
  std::filesystem::create_directories(entry().parent_path());
  for (const auto& [text, on] : cases) {
    SCOPED_TRACE(text);
    std::ofstream(entry()) << text;
    EXPECT_EQ(platform.starts_at_login(), on);
  }
}

TEST_F(AutostartEntryTest, AFolderInTheWayIsAnErrorThatSaysWhere) {
  std::filesystem::create_directories(dir.path() / "config");
  std::ofstream(dir.path() / "config/autostart") << "a file where the folder goes";
  const auto written = platform.set_start_at_login(true);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("config/autostart"), std::string::npos) << written.error();
}

}  // namespace
}  // namespace korven::platform
