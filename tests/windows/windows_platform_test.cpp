// The Windows platform against the real system (run under wine in CI; see tests/windows/run.sh
// for what wine cannot show).
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "engine_runners/windows/windows_runner.hpp"
#include "platform/app_folders.hpp"
#include "platform/windows/elevation.hpp"
#include "platform/windows/native_platform.hpp"
#include "platform/windows/win32/command_line.hpp"
#include "platform/windows/win32/wide_text.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korven {
namespace {

using platform::windows_impl::quote_argument;
using platform::windows_impl::split_command_line;

// The build compiles the path in. The tests steer this program through KORVEN_FAILING_ENGINE_*
// environment variables, and copy it where they need engines in different folders.
const std::filesystem::path kFailingEngine = KORVEN_FAILING_ENGINE;

// What the system's own splitter makes of a line.
std::vector<std::wstring> system_split(const std::wstring& line) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(line.c_str(), &count);
  // The words are copied before the release below, because the array and its strings lie in one
  // block allocated by the system.
  std::vector<std::wstring> result(words, words + count);
  ::LocalFree(words);
  return result;
}

TEST(WindowsCommandLine, SplitsAsTheSystemDoes) {
  // The cases turn on backslashes, which are special only before a quote. In p a\\"b c" d the pair
  // gives one backslash and the quote opens, so the words are p, a\b c and d. In p a\"b the quote
  // is literal, and in p a\\b both backslashes stay.
  for (const std::wstring line :
       {L"prog a b", L"\"C:\\Program Files\\k.exe\" x", L"p \"a b\" c", L"p a\\\\\"b c\" d", L"p a\\\"b", L"p a\\\\b",
        L"p \"\" x", L"p \t a  \t", L"p \"open", L"p \"a\"\"b\"", L"p \"сервер\" ключ"}) {
    EXPECT_EQ(split_command_line(line), system_split(line)) << platform::windows_impl::to_utf8(line);
  }
}

TEST(WindowsCommandLine, QuotedArgumentsComeBackUnchanged) {
  for (const std::wstring argument : {L"", L"plain", L"two words", L"quote\"inside", L"trailing\\", L"dir with\\",
                                      L"\\\\server\\share", L"a\\\\\"b", L"tab\there", L"Привет мир"}) {
    const std::wstring line = L"prog " + quote_argument(argument) + L" end";
    const auto words = system_split(line);
    // Checked before words[1] is read, since bad quoting changes the number of words.
    ASSERT_EQ(words.size(), 3u) << platform::windows_impl::to_utf8(line);
    EXPECT_EQ(words[1], argument);
  }
}

TEST(WindowsWideText, CheckedConversionsRefuseInvalidTextAndKeepValidText) {
  using platform::windows_impl::to_utf8_checked;
  using platform::windows_impl::to_wide_checked;
  const struct {
    std::string utf8;
    std::wstring utf16;
  } round_trips[] = {{"", L""}, {"Выход", L"\u0412\u044b\u0445\u043e\u0434"}, {"\xf0\x9f\x94\x92", L"\xd83d\xdd12"}};
  // Each pair is converted both ways. The last one is a character outside the basic plane: four
  // bytes in UTF-8, a surrogate pair in UTF-16.
  for (const auto& [utf8, utf16] : round_trips) {
    EXPECT_EQ(to_wide_checked(utf8), utf16) << utf8;
    EXPECT_EQ(to_utf8_checked(utf16), utf8) << utf8;
  }
  // In turn: a byte that UTF-8 never uses, a sequence cut short, an encoded surrogate and an
  // overlong "/".
  for (const std::string bad : {"\xff", "ab\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
    auto wide = to_wide_checked(bad);
    ASSERT_FALSE(wide) << bad;
    EXPECT_EQ(wide.error(), "the text is not valid UTF-8");
  }
  // A high surrogate alone, a low one alone and two high ones in a row. The second literal is
  // split because a hex escape takes every hex digit that follows, and "b" is one.
  for (const std::wstring& bad : {std::wstring(L"\xd800"),
                                  std::wstring(L"a\xdc00"
                                               L"b"),
                                  std::wstring(L"\xd83d\xd83d")}) {
    // The bad text itself is not printed on failure, as it has no valid UTF-8 form. Only the start
    // of the error is compared, so the unit number after it is left open.
    auto narrow = to_utf8_checked(bad);
    ASSERT_FALSE(narrow);
    EXPECT_TRUE(narrow.error().starts_with("the text is not valid UTF-16 (an unpaired surrogate at unit "))
        << narrow.error();
  }
}

TEST(WindowsErrorText, IsTheSystemMessageOnOneLineThenTheCode) {
  platform::windows_impl::WindowsPlatform windows;
  const std::string text = windows.os_error_text(ERROR_FILE_NOT_FOUND);
  // The wording is the system's ("The system cannot find the file specified." on Windows,
  // "File not found." under wine); only its shape is checked here.
  EXPECT_TRUE(text.ends_with(". (os error 2)") || text.ends_with(" (os error 2)")) << text;
  // The endings above would also match a bare code, so the length shows that some message stands
  // before it.
  EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << text;
  // System messages usually end in a line break, which would split the line in a log or a dialog.
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

TEST(WindowsFolders, AreTheUsersKnownFoldersWithTheIdentifier) {
  platform::windows_impl::WindowsPlatform windows;
  auto roaming = platform::app_folder(windows, platform::AppFolder::Roaming);
  auto local = platform::app_folder(windows, platform::AppFolder::Local);
  ASSERT_TRUE(roaming) << roaming.error();
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ(roaming->filename(), "com.korven.client");
  // The identifier is the last part of the path, so the known folder is its parent.
  EXPECT_EQ(roaming->parent_path().filename(), "Roaming");
  EXPECT_EQ(local->parent_path().filename(), "Local");
  EXPECT_TRUE(roaming->is_absolute());
}

TEST(WindowsFiles, WriteReadAndCreateUnderNonAsciiNames) {
  testing::TempDir tmp;
  platform::windows_impl::WindowsPlatform windows;
  // The Cyrillic part is given as wide text, so the name does not depend on the code page the test
  // runs under.
  const auto dir = tmp.path() / std::filesystem::path(L"Пользователь") / "a" / "b";
  ASSERT_TRUE(windows.create_directories(dir, platform::FileAccess::Owner));
  ASSERT_TRUE(windows.create_directories(dir, platform::FileAccess::Owner)) << "an existing folder is fine";
  const auto file = dir / "config.json";
  ASSERT_TRUE(windows.write_file(file, "{\"a\":\"ключ\"}\n", platform::FileAccess::Owner));
  auto read = windows.read_file(file);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, "{\"a\":\"ключ\"}\n") << "bytes as written, no CR added";
  EXPECT_TRUE(windows.file_exists(file));
  EXPECT_FALSE(windows.file_exists(dir / "missing"));
  // An empty path names no file and must give a plain false.
  EXPECT_FALSE(windows.file_exists({}));

  auto missing = windows.read_file(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().ends_with("(os error 2)")) << missing.error();

  // The same name is asked for twice in the same place. Each call must make a new folder of its
  // own, so two users of the name never share one.
  auto first = windows.create_private_dir(tmp.path(), "scratch");
  auto second = windows.create_private_dir(tmp.path(), "scratch");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(std::filesystem::is_directory(*first));
}

// The failing engine, launched as the engine is: its end, exit status and standard error.
class WindowsProcessTest : public ::testing::Test {
 protected:
  Result<std::unique_ptr<platform::ChildProcess>> launch_engine(const std::filesystem::path& engine,
                                                                const std::filesystem::path& log) {
    // The sink belongs to this function and is gone when it returns, while the child writes on.
    // The child therefore needs its own inherited handle to the log. A log that cannot be made
    // ends the launch before any process exists.
    auto sink = windows.create_output_file(log);
    if (!sink) return failure(sink.error());
    return runner.start(
        {.engine = engine, .document = {tmp.path() / "config с пробелом.json", "{}"}, .log = sink->get()});
  }
  // A failed read becomes a marker text, so the comparison that follows fails and shows it instead
  // of stopping the test program.
  std::string read(const std::filesystem::path& file) { return windows.read_file(file).value_or("<unreadable>"); }

  testing::TempDir tmp;
  // Has to stand before runner, which is built from it: members are made in the order they are
  // declared.
  platform::windows_impl::WindowsPlatform windows;
  engine_runners::WindowsRunner runner{windows};
};

TEST_F(WindowsProcessTest, AnEndedChildGivesItsStatusAndItsStandardErrorLandsInTheLog) {
  // The variables are set before the launch, because a child receives its environment when it is
  // created and would not see later changes.
  const testing::ScopedEnv exit_after("KORVEN_FAILING_ENGINE_EXIT_AFTER", "0");
  const testing::ScopedEnv phrase("KORVEN_FAILING_ENGINE_PHRASE", "configure tun interface: wintun");
  const testing::ScopedEnv code("KORVEN_FAILING_ENGINE_EXIT_CODE", "3");
  const testing::ScopedEnv record("KORVEN_FAILING_ENGINE_RECORD", (tmp.path() / "launches").string().c_str());
  auto child = launch_engine(kFailingEngine, tmp.path() / "singbox.log");
  ASSERT_TRUE(child) << child.error();
  // Waiting first also makes sure that the child has written everything before the log and the
  // launch record are read.
  auto status = (*child)->wait();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 3);
  // The status must stay available after the wait. It is an optional because a child that still
  // runs has none.
  auto again = (*child)->try_exit_status();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, std::optional<int>(3));
  const std::string log = read(tmp.path() / "singbox.log");
  EXPECT_TRUE(log.ends_with("\nconfigure tun interface: wintun\n")) << log;
  // The configuration path arrives as one argument, blanks and all.
  EXPECT_TRUE(read(tmp.path() / "launches").starts_with("launch ")) << read(tmp.path() / "launches");
  EXPECT_NE(read(tmp.path() / "launches").find(".json"), std::string::npos);
}

TEST_F(WindowsProcessTest, ARunningChildIsEndedWithStatusOne) {
  // No exit delay is given, unlike the "0" of the test before, so the child is expected to be
  // still running when it is asked.
  const testing::ScopedEnv exit_after("KORVEN_FAILING_ENGINE_EXIT_AFTER", nullptr);
  auto child = launch_engine(kFailingEngine, tmp.path() / "singbox.log");
  ASSERT_TRUE(child) << child.error();
  auto running = (*child)->try_exit_status();
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(*running, std::nullopt);
  // The order matters: wait would not return for a child that goes on running, so it is ended
  // first.
  ASSERT_TRUE((*child)->kill());
  auto status = (*child)->wait();
  ASSERT_TRUE(status);
  // The status comes from the forced end, not from the engine, which was given no exit code.
  EXPECT_EQ(*status, 1);
  EXPECT_TRUE((*child)->kill()) << "ending an ended child is no failure";
}

TEST_F(WindowsProcessTest, AMissingProgramIsALaunchFailureWithTheSystemText) {
  // The log's folder exists, so the log is made and the failure can only come from the launch.
  // Code 2 is ERROR_FILE_NOT_FOUND.
  auto child = launch_engine(tmp.path() / "missing.exe", tmp.path() / "singbox.log");
  ASSERT_FALSE(child);
  EXPECT_TRUE(child.error().ends_with("(os error 2)")) << child.error();
}

TEST_F(WindowsProcessTest, LaunchAndLogFailuresCarryTheSystemCodes) {
  const auto not_a_program = tmp.path() / "sing-box.exe";
  // The file exists and has the right extension, so the system gets as far as its contents and
  // answers 193 rather than 2.
  ASSERT_TRUE(windows.write_file(not_a_program, "not a program", platform::FileAccess::Owner));
  auto child = launch_engine(not_a_program, tmp.path() / "singbox.log");
  ASSERT_FALSE(child);
  EXPECT_TRUE(child.error().ends_with("(os error 193)")) << child.error();  // ERROR_BAD_EXE_FORMAT

  // A folder already has the log's name, and Windows answers an attempt to open it as a file with
  // access denied.
  std::filesystem::create_directory(tmp.path() / "folder.log");
  auto log = windows.create_output_file(tmp.path() / "folder.log");
  ASSERT_FALSE(log);
  EXPECT_TRUE(log.error().ends_with("(os error 5)")) << log.error();  // ERROR_ACCESS_DENIED
}

// Two programs of the same file name in different folders: the clean-up ends the copies of the
// one it is given, and neither the other nor the caller.
TEST_F(WindowsProcessTest, LeftoverCleanUpEndsOnlyCopiesOfTheSameFile) {
  const testing::ScopedEnv exit_after("KORVEN_FAILING_ENGINE_EXIT_AFTER", nullptr);
  // Both copies have the same name and the same bytes, so only the full path can tell them apart.
  // A clean-up that matched by name would also end the other one.
  const auto ours = tmp.path() / "ours" / "sing-box.exe";
  const auto theirs = tmp.path() / "theirs" / "sing-box.exe";
  for (const auto& copy : {ours, theirs}) {
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(kFailingEngine, copy);
  }
  auto first = launch_engine(ours, tmp.path() / "1.log");
  auto second = launch_engine(ours, tmp.path() / "2.log");
  auto other = launch_engine(theirs, tmp.path() / "3.log");
  ASSERT_TRUE(first && second && other);
  // Only the two that the clean-up is to end are released. The third stays held, so that its
  // status can be asked for afterwards.
  for (auto* child : {&*first, &*second}) (*child)->release();  // as leftovers of an earlier run

  auto ended = runner.end_leftovers(ours);
  ASSERT_TRUE(ended) << ended.error();
  // The answer is the number of processes ended: both launches from "ours" and not the one from
  // "theirs".
  EXPECT_EQ(*ended, 2);
  auto other_status = (*other)->try_exit_status();
  ASSERT_TRUE(other_status);
  EXPECT_EQ(*other_status, std::nullopt) << "a program that merely shares the name runs on";

  auto self = windows.executable_path();
  ASSERT_TRUE(self);
  // The test program is itself a running copy of this file, so a match by path alone would find
  // it. The count of 0 shows that the caller is left out.
  auto none = runner.end_leftovers(*self);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, 0) << "never the calling process";

  // A path with no file behind it is an error, not a count of 0, so a wrong path cannot pass for a
  // clean start.
  auto missing = runner.end_leftovers(tmp.path() / "missing.exe");
  EXPECT_FALSE(missing);
}

TEST(WindowsElevation, AnAdministratorIsNotRelaunched) {
  platform::windows_impl::WindowsPlatform windows;
  // wine runs every program as an administrator, so the relaunch path (the consent prompt and
  // its refusal) cannot be shown here; on a Windows machine an unelevated run of the test
  // program would hand over to its elevated copy instead.
  if (!windows.is_administrator()) GTEST_SKIP() << "not an administrator: the relaunch would end this test";
  EXPECT_EQ(platform::windows_impl::relaunch_elevated(), platform::ElevationOutcome::Started);
}

TEST(WindowsStartAtLogin, TheRunKeyStartsThisProgramInTheBackground) {
  platform::windows_impl::WindowsPlatform platform;
  ASSERT_TRUE(platform.set_start_at_login(true));
  EXPECT_EQ(platform.starts_at_login(), true);
  wchar_t command[4096];
  // RegGetValueW counts in bytes, not characters, so the size of the whole array is right here.
  DWORD size = sizeof command;
  // Reads the value straight from the registry, so what was written is checked apart from the
  // platform's own reading. The flag accepts a string value only, and the function makes sure that
  // it ends in a null.
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"KORVEN",
                           RRF_RT_REG_SZ, nullptr, command, &size),
            ERROR_SUCCESS);
  const auto program = platform.executable_path();
  ASSERT_TRUE(program);
  // The system's splitter must give exactly two words. A program path with blanks passes only if
  // it was written in quotes.
  EXPECT_EQ(system_split(command), (std::vector<std::wstring>{program->wstring(), L"--background"}));

  ASSERT_TRUE(platform.set_start_at_login(false));
  EXPECT_EQ(platform.starts_at_login(), false);
  // There is no entry left to remove, and that counts as success, so callers need not ask for the
  // setting first.
  EXPECT_TRUE(platform.set_start_at_login(false));  // already off
}

TEST(WindowsOpenUri, AFailureCarriesTheShellsCode) {
  platform::windows_impl::WindowsPlatform windows;
  testing::TempDir tmp;
  // The temporary folder is new and empty, so the file is sure to be missing.
  const auto missing = (tmp.path() / "no-such-file.korven-test").string();
  auto opened = windows.open_uri(missing);
  ASSERT_FALSE(opened);
  // ShellExecuteW reports success by a value above 32 and failure by a small code; 2 means that
  // the file was not found.
  EXPECT_EQ(opened.error(), "ShellExecuteW failed with code: 2");
}

}  // namespace
}  // namespace korven
