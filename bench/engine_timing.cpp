// Times connect and disconnect the way the window's host runs them: one process holds the
// engine state, the dispatcher and its workers, so a disconnect ends a child of its own (kill,
// reap, the leftover sweep, the settle wait). The engine is the one beside this program
// (resources/sing-box).
// usage: korven-bench-engine CYCLES RECORD_JSON
// Prints one line per cycle: "<connect seconds> <disconnect seconds>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <utility>

#include "ipc/call_args.hpp"
#include "ipc/dispatcher.hpp"
#include "ipc/worker_pool.hpp"
#include "platform/app_context.hpp"
#include "vpn/vpn_state.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds one call took, from dispatch to answer; a failed call ends the program.
double timed_call(korven::ipc::Dispatcher& dispatcher, const char* command, const std::string& args) {
  auto parsed = korven::ipc::parse_call_args(args);
  if (!parsed) {
    std::fprintf(stderr, "korven-bench-engine: arguments of %s are not JSON: %s\n", command, parsed.error().c_str());
    std::exit(2);
  }
  std::promise<korven::ipc::Answer> answer;
  const auto started = Clock::now();
  dispatcher.dispatch(command, std::move(*parsed),
                      [&answer](korven::ipc::Answer result) { answer.set_value(std::move(result)); });
  const korven::ipc::Answer result = answer.get_future().get();
  const std::chrono::duration<double> took = Clock::now() - started;
  if (!result) {
    std::fprintf(stderr, "korven-bench-engine: %s failed: %s\n", command, result.error().c_str());
    std::exit(1);
  }
  return took.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: korven-bench-engine CYCLES RECORD_JSON\n");
    return 2;
  }
  auto platform = korven::platform::make_native_platform();
  korven::vpn::VpnState state;
  const korven::AppContext context{*platform};
  korven::ipc::WorkerPool workers(2);
  korven::ipc::Dispatcher dispatcher(state, context, workers);
  const std::string connect_args = std::string(R"({"config":)") + argv[2] + "}";
  for (int cycle = std::atoi(argv[1]); cycle > 0; --cycle) {
    const double connect = timed_call(dispatcher, "connect_vpn", connect_args);
    const double disconnect = timed_call(dispatcher, "disconnect_vpn", "{}");
    std::printf("%.6f %.6f\n", connect, disconnect);
    std::fflush(stdout);
  }
  return 0;
}
