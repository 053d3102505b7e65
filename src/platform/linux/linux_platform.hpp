#pragma once
#include <memory>
#include <mutex>

#include "platform/linux/errno_text.hpp"
#include "platform/linux/firewall.hpp"
#include "platform/linux/leftovers.hpp"
#include "platform/platform.hpp"

namespace korven::platform::linux_impl {

class EngineHelperClient;


class LinuxPlatform : public Platform {
 public:
  bool is_administrator() override;
  ElevationOutcome start_engine_helper() override;
  // Routes the engine operations through a helper connected by other means (tests).
  void use_engine_helper(std::shared_ptr<EngineHelperClient> helper) {
    std::lock_guard guard(helper_lock_);
    engine_helper_ = std::move(helper);
  }
  Result<std::filesystem::path> executable_path() override;

  Result<std::filesystem::path> roaming_app_data_dir() override;
  Result<std::filesystem::path> local_app_data_dir() override;
  Result<std::filesystem::path> runtime_dir() override;

  Result<void> create_directories(const std::filesystem::path& dir, FileAccess access) override;
  Result<void> restrict_to_owner(const std::filesystem::path& dir) override;
  Result<std::filesystem::path> create_private_dir(const std::filesystem::path& parent,
                                                   std::string_view prefix) override;
  Result<void> write_file(const std::filesystem::path& file, std::string_view content,
                          FileAccess access) override;
  Result<std::string> read_file(const std::filesystem::path& file) override;
  Result<std::unique_ptr<OutputFile>> create_output_file(const std::filesystem::path& file) override;
  bool file_exists(const std::filesystem::path& file) override;

  Result<std::unique_ptr<ChildProcess>> launch(const LaunchOptions& options) override;
  Result<std::unique_ptr<ChildProcess>> launch_engine(const EngineLaunch& launch) override;
  Result<int> end_engine_leftovers(const std::filesystem::path& engine) override;
  Result<void> block_outside_tunnel() override;
  Result<void> lift_block() override;
  std::string executable_file_name(std::string_view stem) override { return std::string(stem); }

  Result<void> on_stop_signal(std::function<void()> handler) override;

  Result<void> open_uri(std::string_view uri) override;
  bool has_gpu() override;
  Result<bool> starts_at_login() override;
  Result<void> set_start_at_login(bool enabled) override;
  Result<void> notify(std::string_view tag, std::string_view title, std::string_view body) override;
  std::string os_error_text(int code) override { return errno_text(code); }

  Clock& clock() override;
  Sleeper& sleeper() override;

 private:
  ElevationOutcome start_engine_helper_locked();
  // The helper when one was started, started again when it has ended since.
  std::shared_ptr<EngineHelperClient> live_engine_helper();
  std::shared_ptr<EngineHelperClient> current_engine_helper();
  // After a helper that ended with an engine or a block (killed): a fresh helper removes what it
  // left. False while none could be started (the block stays); with `try_again`, one that could
  // not be started before is tried again.
  bool clean_up_after_ended_helper(bool try_again);

  std::mutex helper_lock_;  // guards engine_helper_, its replacement and stranded_
  std::shared_ptr<EngineHelperClient> engine_helper_;
  bool stranded_ = false;  // an ended helper's leftovers wait for a helper to remove them
  std::mutex block_lock_;
  std::unique_ptr<TrafficBlock> block_;  // run as root: the program's own block
};

}  // namespace korven::platform::linux_impl
