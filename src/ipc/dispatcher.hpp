#pragma once
// Routes each command call from the page to its command and answers it exactly once.
#include <functional>
#include <string_view>

#include "app/app_context.hpp"
#include "ipc/call_args.hpp"
#include "ipc/worker_pool.hpp"
#include "json.hpp"
#include "result.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::ipc {

using Answer = Result<Json>;
// Called exactly once per call: on the calling thread for commands that run there, on a
// worker thread otherwise.
using Reply = std::function<void(Answer)>;

// What the host hands commands besides the page's arguments.
struct HostParameters {
  vpn::VpnState& state;
  const AppContext& context;
};

class Dispatcher {
 public:
  Dispatcher(HostParameters host, WorkerPool& workers) : host_(host), workers_(workers) {}

  // Runs on the event-loop thread.
  void dispatch(std::string_view command, CallArgs args, Reply reply);

 private:
  HostParameters host_;
  WorkerPool& workers_;
};

}  // namespace korven::ipc
