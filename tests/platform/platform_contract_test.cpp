// The platform facade's contract, one suite for every system: run natively on Linux and under
// wine against the Windows platform (tests/windows/run.sh). What differs by system is named in
// the system's traits below; each system's own tests keep what only it has.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_platform.hpp"

namespace korven {
namespace {

// The path is fixed at build time. The tests steer this program through KORVEN_FAILING_ENGINE_*
// variables, which it inherits from this process.
const std::filesystem::path kFailingEngine = KORVEN_FAILING_ENGINE;

// Declared without a body, so a platform with no specialization fails to compile where its traits
// are used.
template <typename Platform>
struct ContractTraits;

template <>
struct ContractTraits<testing::NativePlatform> {
#ifdef _WIN32
  static constexpr int kKilledStatus = 1;  // TerminateProcess(h, 1)
#else
  // A death by signal is reported the shell's way, 128 plus the signal number, here 137.
  static constexpr int kKilledStatus = 128 + 9;  // SIGKILL
#endif
};

template <typename Platform>
class PlatformContract : public ::testing::Test {
 protected:
  // The sink closes when this returns and launch() gets only its raw handle, so the child must
  // hold a handle of its own by then. If the log cannot be created, that error is returned and
  // nothing is launched.
  Result<std::unique_ptr<platform::ChildProcess>> launch_engine(const std::filesystem::path& log) {
    auto sink = host.create_output_file(log);
    if (!sink) return failure(sink.error());
    return host.launch({.program = kFailingEngine, .args = {"run", "-c", "config.json"}, .stderr_sink = sink->get()});
  }

  testing::TempDir tmp;
  Platform host;
};

using NativePlatforms = ::testing::Types<testing::NativePlatform>;
TYPED_TEST_SUITE(PlatformContract, NativePlatforms);

TYPED_TEST(PlatformContract, AnEndedChildGivesItsStatusOnceAndItsStandardErrorLandsInTheLog) {
  // Set before the launch, because the child takes its environment at creation.
  const testing::ScopedEnv exit_after("KORVEN_FAILING_ENGINE_EXIT_AFTER", "0");
  const testing::ScopedEnv phrase("KORVEN_FAILING_ENGINE_PHRASE", "dns: lookup failed");
  const testing::ScopedEnv code("KORVEN_FAILING_ENGINE_EXIT_CODE", "7");
  auto child = this->launch_engine(this->tmp.path() / "singbox.log");
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->wait(), Result<int>(7));
  // On Linux a child's status can be collected only once and wait() has done so, so this second 7
  // has to come from what the object kept.
  EXPECT_EQ((*child)->try_exit_status(), Result<std::optional<int>>(7));
  EXPECT_TRUE((*child)->kill()) << "ending an ended child is no failure";
  // Read after wait(), when the child can write no more. Only the ending is compared, so earlier
  // log lines do not matter.
  const auto log = this->host.read_file(this->tmp.path() / "singbox.log");
  ASSERT_TRUE(log) << log.error();
  EXPECT_TRUE(log->ends_with("dns: lookup failed\n")) << *log;
}

TYPED_TEST(PlatformContract, ARunningChildRunsUntilKilled) {
  // A null value removes the variable, even if the surrounding environment had set it.
  const testing::ScopedEnv exit_after("KORVEN_FAILING_ENGINE_EXIT_AFTER", nullptr);
  auto child = this->launch_engine(this->tmp.path() / "singbox.log");
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->try_exit_status(), Result<std::optional<int>>(std::nullopt));
  ASSERT_TRUE((*child)->kill());
  EXPECT_EQ((*child)->wait(), Result<int>(ContractTraits<TypeParam>::kKilledStatus));
}

TYPED_TEST(PlatformContract, AMissingProgramIsALaunchFailureWithTheSystemText) {
  auto child = this->host.launch({.program = this->tmp.path() / "missing-sing-box", .args = {}});
  ASSERT_FALSE(child);
  // Error 2 is ENOENT on Linux and ERROR_FILE_NOT_FOUND on Windows, so one ending serves both.
  EXPECT_TRUE(child.error().ends_with("(os error 2)")) << child.error();
}

TYPED_TEST(PlatformContract, OutputFileIsTruncatedAtEveryCreation) {
  const auto file = this->tmp.path() / "x.log";
  ASSERT_TRUE(this->host.write_file(file, "old content that is long", platform::FileAccess::Shared));
  auto log = this->host.create_output_file(file);
  ASSERT_TRUE(log.has_value());
  // The handle in log is still open here, so the file must also be readable while its writer holds
  // it.
  EXPECT_EQ(this->host.read_file(file).value(), "");
}

TYPED_TEST(PlatformContract, FilesAndPrivateFoldersUnderNonAsciiNames) {
  const auto folder = this->tmp.path() / "папка с пробелом";
  ASSERT_TRUE(this->host.create_directories(folder / "inner", platform::FileAccess::Owner));
  const auto file = folder / "inner" / "конфиг.json";
  EXPECT_FALSE(this->host.file_exists(file));
  ASSERT_TRUE(this->host.write_file(file, "{\"ключ\":1}", platform::FileAccess::Owner));
  EXPECT_TRUE(this->host.file_exists(file));
  EXPECT_EQ(this->host.read_file(file), Result<std::string>("{\"ключ\":1}"));
  // A missing file must be a failure, to be told apart from an empty one, which reads as "".
  EXPECT_FALSE(this->host.read_file(folder / "missing.json"));

  // The same parent and name are passed twice, and the second call must not hand back the first
  // folder.
  auto first = this->host.create_private_dir(folder, "scratch");
  auto second = this->host.create_private_dir(folder, "scratch");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(std::filesystem::is_directory(*first) && std::filesystem::is_directory(*second));
}

}  // namespace
}  // namespace korven
