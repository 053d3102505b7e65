#pragma once
// The helper's part in keeping traffic inside the tunnel: the block of traffic outside it for the
// life of the connection, a stop that lets the engine undo its own set-up, and the removal of
// what an engine left behind once none runs.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine_helper/engines.hpp"
#include "platform/linux/traffic/firewall.hpp"
#include "result.hpp"

namespace korven::engine_helper {

class TrafficGuard {
 public:
  // `engine`: the engine file whose processes the helper runs.
  explicit TrafficGuard(std::filesystem::path engine) : engine_(std::move(engine)) {}
  // Lifts the block and removes the engines' leftovers: made before the engines, so that it goes
  // after they have been ended.
  ~TrafficGuard();

  // Answers one request of the guard's ("block", "unblock", "stop ID"), or nothing when `line`
  // is none of them.
  std::optional<std::string> answer(const std::string& line, Engines& engines);
  // After any end of an engine and at "clear": removes what engines left once none of the file
  // runs, and the blocks of helpers that ended without lifting them.
  void remove_leftovers();

 private:
  Result<int> stop(long long id, Engines& engines);

  std::filesystem::path engine_;
  std::unique_ptr<platform::linux_impl::TrafficBlock> block_;
};

}  // namespace korven::engine_helper
