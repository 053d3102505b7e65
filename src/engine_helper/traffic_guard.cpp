/*
 * Answers the requests that concern the machine's traffic and returns nullopt for other lines. The
 * guard holds at most one block at a time, while "stop ID" goes through Engines to end an engine
 * and then clears what it left. The destructor runs the same cleanup after dropping the block.
 * Failures of a request come back as one error line; those of the cleanup go to stderr.
 */
#include "engine_helper/traffic_guard.hpp"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "engine_helper/protocol.hpp"
#include "platform/linux/error_text.hpp"
#include "platform/linux/posix/pidfd.hpp"
#include "platform/linux/traffic/engine_routes.hpp"
#include "platform/process.hpp"
#include "platform/tunnel_device.hpp"

namespace korven::engine_helper {
namespace {

// An answer is exactly one line: a line break inside the text would make the client take the rest
// for the answer to its next request.
std::string error_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return "error " + text;
}

// Whether the pidfd became readable (its process ended) within `timeout`.
bool ends_within(int pidfd, std::chrono::milliseconds timeout) {
  pollfd watched{.fd = pidfd, .events = POLLIN, .revents = 0};
  // Fixed once, so that a wait interrupted by signals goes on with the time left instead of
  // starting over.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll() wait without end, so a deadline already passed becomes
    // 0.
    const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace

TrafficGuard::~TrafficGuard() {
  block_.reset();
  remove_leftovers();
}

std::optional<std::string> TrafficGuard::answer(const std::string& line, Engines& engines) {
  if (line == "block") {
    if (block_) return "ok";  // already in place for this connection
    auto block = platform::linux_impl::TrafficBlock::install(platform::kTunnelDevice, platform::kEngineRoutingMark);
    if (!block) return error_line(block.error());
    block_ = std::move(*block);
    return "ok";
  }
  if (line == "unblock") {
    if (!block_) return "ok";
    auto removed = block_->remove();
    if (!removed) return error_line(removed.error());
    // Reached only once remove() has succeeded; after a failure the block is kept and another
    // "unblock" tries again.
    block_.reset();
    return "ok";
  }
  if (auto id = number_after(line, "stop")) {
    auto status = stop(*id, engines);
    return status ? "exited " + std::to_string(*status) : error_line(status.error());
  }
  return std::nullopt;
}

Result<int> TrafficGuard::stop(long long id, Engines& engines) {
  auto status = engines.poll(id);
  if (!status) return failure(status.error());
  // An engine that has already ended skips the signals, but its leftovers are still removed below.
  if (!status->has_value()) {
    const auto running = engines.running_pidfds();
    const auto pidfd = running.find(id);
    // ESRCH from the signal means the engine ended after the poll above, which is no failure.
    if (pidfd != running.end()) {
      // Asked first, so that it removes its own routes and rules; forced after the grace period.
      if (platform::linux_impl::signal_pidfd(pidfd->second, SIGTERM) != 0 && errno != ESRCH)
        return failure(platform::linux_impl::errno_text(errno));
      if (!ends_within(pidfd->second, platform::kStopGrace)) {
        if (auto killed = engines.kill(id); !killed) return failure(killed.error());
        (void)ends_within(pidfd->second, platform::kStopGrace);
      }
    }
    // The pidfd only tells that the process ended; the exit status comes from this second poll.
    status = engines.poll(id);
    if (!status) return failure(status.error());
    if (!status->has_value()) return failure("engine " + std::to_string(id) + " did not end");
  }
  remove_leftovers();
  return **status;
}

void TrafficGuard::remove_leftovers() {
  // A failure is printed and not returned, so it neither hides the exit status stop() reports nor
  // keeps the second removal from running.
  if (auto removed = platform::linux_impl::remove_orphaned_blocks(); !removed)
    std::fprintf(stderr, "korven-engine-helper: %s\n", removed.error().c_str());
  if (auto removed = platform::linux_impl::remove_engine_routes_when_idle(engine_, platform::kTunnelDevice); !removed)
    std::fprintf(stderr, "korven-engine-helper: %s\n", removed.error().c_str());
}

}  // namespace korven::engine_helper
