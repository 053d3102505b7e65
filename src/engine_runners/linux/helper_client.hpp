#pragma once
// The program's side of the privileged engine helper: starting it through pkexec, and the
// engine operations as requests over its socket.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "engine_helper/protocol.hpp"
#include "platform/platform.hpp"

namespace korven::engine_runners {

using engine_helper::HelperChannel;
using platform::ElevationOutcome;
using platform::linux_impl::UniqueFd;

class EngineHelperClient : public std::enable_shared_from_this<EngineHelperClient> {
 public:
  // Starts `helper` through `launcher` (pkexec, or a stand-in for it) with one end of a new
  // socket pair as its standard input, and waits for its greeting. Refused when the launcher
  // ends without one (the prompt declined, no authentication agent); Unavailable when the
  // launcher cannot be run at all.
  static std::pair<ElevationOutcome, std::shared_ptr<EngineHelperClient>> start(const std::filesystem::path& helper,
                                                                                std::span<const std::string> launcher);
  // Over an already connected socket (tests, and a helper started by other means).
  static Result<std::shared_ptr<EngineHelperClient>> connect(UniqueFd socket);

  // One request and its answer line; requests of several threads take turns.
  Result<std::string> request(std::string_view line, std::string_view payload = {}, int pass_fd = -1);

  // Runs the engine on `document` (the text; the helper opens no path of the program's), its
  // standard error into `log`.
  Result<std::unique_ptr<platform::ChildProcess>> start_engine(std::string_view document,
                                                               const platform::OutputFile* log);
  Result<int> end_leftovers();
  // A request answered "ok" (such as "block", "unblock"); any other answer is the failure.
  Result<void> request_ok(std::string_view line);
  // Whether the helper has gone: a request failed on the socket, or its end has closed.
  bool ended();
  // Whether it was asked to start an engine or block traffic: ended (killed), it may have left
  // its block and what its engine set up.
  bool may_have_left_state() const { return changed_network_; }

 private:
  explicit EngineHelperClient(UniqueFd socket) : socket_(std::move(socket)), channel_(socket_.get()) {}

  std::mutex lock_;  // guards the channel: one request and its answer at a time
  std::atomic<bool> ended_ = false;
  std::atomic<bool> changed_network_ = false;
  UniqueFd socket_;
  HelperChannel channel_;
};

}  // namespace korven::engine_runners
