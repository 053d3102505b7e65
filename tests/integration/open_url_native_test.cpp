// open_url_native through the real GIO launcher, run in korven-cli children whose desktop
// (XDG folders) knows one handler: a fixture that records the arguments it was started with.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "json.hpp"
#include "support/net_fixtures.hpp"

namespace korven::net {
namespace {

// Opens links through korven-cli in a child process and checks its exit code, its output and the
// log that the handler leaves. SetUp writes a small desktop into the temporary folder, in which
// one script handles the korventest scheme. open() points the child's XDG variables and the log
// path there, and handler_arguments() polls for the log because the handler may start after the
// command has returned.
class OpenUrlNativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& root = dir.path();
    for (const char* sub : {"data/applications", "config", "empty"}) std::filesystem::create_directories(root / sub);
    std::ofstream(root / "data/applications/korven-test-open.desktop")
        << "[Desktop Entry]\nType=Application\nName=KORVEN test link handler\nNoDisplay=true\n"
        << "Exec=" << testing::net_fixture("record_open.py").string() << " %u\n"
        << "MimeType=x-scheme-handler/korventest;\n";
    std::ofstream(root / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/korventest=korven-test-open.desktop\n";
  }

  testing::ProgramRun open(const std::string& url) {
    const auto& root = dir.path();
    // JSON escapes the quotes and a NUL in the link, so it travels as one program argument.
    const Json args = {{"url", url}};
    // The system-wide data and config folders are replaced by an empty one, so handlers installed
    // on the machine cannot answer.
    return testing::run_program({testing::korven_cli_path().string(), "invoke", "open_url_native", args.dump()},
                                {{"XDG_DATA_HOME", (root / "data").string()},
                                 {"XDG_DATA_DIRS", (root / "empty").string()},
                                 {"XDG_CONFIG_HOME", (root / "config").string()},
                                 {"XDG_CONFIG_DIRS", (root / "empty").string()},
                                 {"GIO_USE_VFS", "local"},
                                 {"KORVEN_TEST_OPEN_LOG", opened_log().string()}});
  }

  std::filesystem::path opened_log() const { return dir.path() / "opened.json"; }

  // The handler's arguments, once it has run (it is started in the background).
  std::optional<Json> handler_arguments() const {
    // Waits up to 400 times 50 ms, 20 seconds.
    for (int i = 0; i < 400 && !std::filesystem::exists(opened_log()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(opened_log())) return std::nullopt;
    return Json::parse(std::ifstream(opened_log()));
  }

  // A new fixture object is made for each test, so one test cannot see another's log.
  testing::TempDir dir;
};

TEST_F(OpenUrlNativeTest, TheLinkReachesTheSchemesHandlerAsOneUntouchedArgument) {
  const std::string pwned = (dir.path() / "pwned").string();
  // If a shell ever interpreted the link, either touch would create the pwned file; the spaces and
  // quotes would show any splitting.
  const std::string link =
      "korventest://proxy?server=127.0.0.1&port=443&secret=$(touch " + pwned + ");`touch " + pwned + "` 'x' \"y\"";
  const auto run = open(link);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "null\n");
  const auto arguments = handler_arguments();
  ASSERT_TRUE(arguments) << "the handler was not started";
  // An array of one element: the link was not split at its spaces.
  EXPECT_EQ(*arguments, Json::array({link}));
  EXPECT_FALSE(std::filesystem::exists(pwned));
}

TEST_F(OpenUrlNativeTest, LinksNothingCanOpenFailWithTheReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"nohandler-korven://x",
       "g_app_info_launch_default_for_uri failed with code: 15 (Operation not supported: no application is set to "
       "open nohandler-korven: links)"},
      {"",
       "g_app_info_launch_default_for_uri failed with code: 15 (Operation not supported: the text is not a link "
       "with a scheme)"},
      {std::string("korventest://a\0b", 16),
       "g_app_info_launch_default_for_uri failed with code: 13 (the link contains a NUL character)"},
  };
  for (const auto& [link, text] : cases) {
    const auto run = open(link);
    EXPECT_EQ(run.exit_code, 1) << link;
    EXPECT_EQ(run.err, text + "\n") << link;
  }
  EXPECT_FALSE(std::filesystem::exists(opened_log()));  // the cut-short link was not opened
}

}  // namespace
}  // namespace korven::net
