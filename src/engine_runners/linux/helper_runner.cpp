#include "engine_runners/linux/helper_runner.hpp"

#include <cstdio>

#include "build_settings.hpp"
#include "engine_runners/linux/engine_service.hpp"

namespace korven::engine_runners {

constexpr std::string_view kHelperFileName = "korven-engine-helper";

HelperConnection connect_engine_helper(platform::Platform& platform) {
  auto service = connect_engine_service(engine_service_socket());
  if (service && *service) return {ElevationOutcome::Started, std::move(*service)};
  // A service that refused or cannot be trusted is passed over as if absent; the reason is worth
  // a line for whoever looks into why the prompt came back.
  if (!service) std::fprintf(stderr, "KORVEN: the engine service is not used: %s\n", service.error().c_str());
  // An installed program keeps its helper beside its engine (e.g. /usr/lib/korven), the path its
  // polkit action names; a build folder keeps it beside the program.
  std::filesystem::path folder(build_settings::resource_folder);
  if (folder.empty()) {
    auto executable = platform.executable_path();
    if (!executable) return {ElevationOutcome::Unavailable, nullptr};
    folder = executable->parent_path();
  }
  // pkexec by its name in PATH: a user's own "pkexec" only ever runs as that user.
  const std::string launcher[] = {"pkexec"};
  return EngineHelperClient::start(folder / kHelperFileName, launcher);
}

std::pair<ElevationOutcome, std::unique_ptr<HelperRunner>> HelperRunner::open(platform::Platform& platform,
                                                                              Connect connect) {
  auto [outcome, helper] = connect();
  if (!helper) return {outcome, nullptr};
  return {outcome, std::unique_ptr<HelperRunner>(new HelperRunner(platform, std::move(connect), std::move(helper)))};
}

std::shared_ptr<EngineHelperClient> HelperRunner::current_helper() {
  std::lock_guard guard(helper_lock_);
  return helper_;
}

std::shared_ptr<EngineHelperClient> HelperRunner::live_helper() {
  std::lock_guard guard(helper_lock_);
  if (helper_ && helper_->ended()) {
    std::fputs("KORVEN: the engine helper has ended; starting it again\n", stderr);
    helper_ = connect_().second;
  }
  return helper_;
}

// A helper killed while connected took its engine with it, but its block and what the engine set
// up stay (nothing leaks meanwhile): a helper must remove them, and this is the program's only way
// to one. Through pkexec that is one prompt, with the service none.
bool HelperRunner::clean_up_after_ended_helper(bool try_again) {
  std::lock_guard guard(helper_lock_);
  const bool left_state = helper_ && helper_->ended() && helper_->may_have_left_state();
  if (!left_state && !stranded_) return true;
  if (!left_state && !try_again) return false;
  std::fputs("KORVEN: the engine helper has ended; starting it again to remove what it left\n", stderr);
  auto [outcome, fresh] = connect_();
  if (outcome != ElevationOutcome::Started || !fresh) {
    stranded_ = true;
    return false;
  }
  helper_ = std::move(fresh);
  stranded_ = !helper_->end_leftovers();
  return !stranded_;
}

constexpr std::string_view kStrandedText =
    "the engine helper has ended and could not be started again to remove its block";

Result<vpn::RunningEngine> HelperRunner::start(const vpn::EngineStart& start) {
  const auto helper = live_helper();
  if (!helper) return direct_.start(start);
  return helper->start_engine(start.document.text, start.log);
}

Result<int> HelperRunner::end_leftovers(const std::filesystem::path& engine) {
  if (!clean_up_after_ended_helper(true)) return failure(std::string(kStrandedText));
  const auto helper = current_helper();
  if (!helper) return direct_.end_leftovers(engine);
  // A helper that has ended left nothing running: its engine ended with it.
  if (helper->ended()) return 0;
  return helper->end_leftovers();  // the helper removes the rest too
}

Result<void> HelperRunner::block_outside_tunnel() {
  // A helper that has gone is started again here, as for the engine that follows.
  if (const auto helper = live_helper()) return helper->request_ok("block");
  return direct_.block_outside_tunnel();
}

Result<void> HelperRunner::lift_block() {
  // Asked again only by the next start or stop's clean-up, so a declined prompt is not repeated
  // at once.
  if (!clean_up_after_ended_helper(false)) return failure(std::string(kStrandedText));
  if (const auto helper = current_helper()) {
    // A helper that has gone having done nothing left nothing.
    if (helper->ended()) return {};
    return helper->request_ok("unblock");
  }
  return direct_.lift_block();
}

}  // namespace korven::engine_runners
