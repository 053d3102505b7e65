#pragma once
// Routes each command call from the page to its command and answers it exactly once.
#include <string_view>

#include "ipc/answer.hpp"
#include "ipc/call_args.hpp"
#include "ipc/worker_pool.hpp"
#include "platform/app_context.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::ipc {

class Dispatcher {
 public:
  // `state` and `context` are what the host hands commands besides the page's arguments.
  Dispatcher(vpn::VpnState& state, const AppContext& context) : state_(state), context_(context) {}

  // Runs on the event-loop thread.
  void dispatch(std::string_view command, CallArgs args, Reply reply);

 private:
  vpn::VpnState& state_;
  const AppContext& context_;
  // The engine's commands and HTTP requests run apart: a connect or a status check never
  // waits behind a slow service, and neither lane queues a call behind another.
  WorkerPool engine_lane_;
  WorkerPool network_lane_;
};

}  // namespace korven::ipc
