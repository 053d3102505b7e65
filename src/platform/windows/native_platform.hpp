/*
 * Declares the Windows implementation of the Platform interface; the method bodies are spread by
 * topic over the source files beside it. Operations that answer a Result carry a readable error
 * text on failure.
 */
#pragma once
#include <mutex>

#include "platform/platform.hpp"

namespace korven::platform::windows_impl {

// Has no data members of its own, so a temporary instance serves as well as a long-lived one. The
// launch lock and the stop handler sit at file scope, shared by the whole process.
class WindowsPlatform : public Platform {
 public:
  bool is_administrator() override;
  Result<std::filesystem::path> executable_path() override;

  Result<std::filesystem::path> roaming_app_data_dir() override;
  Result<std::filesystem::path> local_app_data_dir() override;
  Result<std::filesystem::path> runtime_dir() override;

  Result<void> create_directories(const std::filesystem::path& dir, FileAccess access) override;
  Result<void> restrict_to_owner(const std::filesystem::path& dir) override;
  Result<std::filesystem::path> create_private_dir(const std::filesystem::path& parent,
                                                   std::string_view prefix) override;
  Result<void> write_file(const std::filesystem::path& file, std::string_view content, FileAccess access) override;
  Result<std::string> read_file(const std::filesystem::path& file) override;
  Result<std::unique_ptr<OutputFile>> create_output_file(const std::filesystem::path& file) override;
  bool file_exists(const std::filesystem::path& file) override;

  // Destroying the returned child kills it and waits, unless its exit status was already read or
  // release() was called.
  Result<std::unique_ptr<ChildProcess>> launch(const LaunchOptions& options) override;
  std::string executable_file_name(std::string_view stem) override { return std::string(stem) + ".exe"; }

  // Once a non-empty handler is stored, further calls fail; it runs at most once, however many
  // signals arrive.
  Result<void> on_stop_signal(std::function<void()> handler) override;

  Result<void> open_uri(std::string_view uri) override;
  bool has_gpu() override;
  Result<bool> starts_at_login() override;
  Result<void> set_start_at_login(bool enabled) override;
  Result<void> notify(std::string_view tag, std::string_view title, std::string_view body) override;
  std::string os_error_text(int code) override;

  Clock& clock() override;
  Sleeper& sleeper() override;
};

}  // namespace korven::platform::windows_impl
