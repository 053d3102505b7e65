#pragma once
// The commands the page may call: where each runs, and how its arguments are decoded.
#include <optional>
#include <string_view>

#include "ipc/answer.hpp"
#include "ipc/call_args.hpp"
#include "platform/app_context.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::ipc {

// Engine and Network commands run on worker threads, each kind on its own.
enum class RunsOn { EventLoop, Engine, Network };

struct Command {
  std::string_view name;
  RunsOn runs_on;
  // Decodes the arguments in the table's order, then runs the command.
  Answer (*run)(const CallArgs& args, vpn::VpnState& state, const AppContext& context);
};

// Whole, case-sensitive name match.
const Command* find_command(std::string_view name);

}  // namespace korven::ipc
