/*
 * Finds the command by name, then answers at once for an unknown name, runs event-loop commands
 * inline and posts the rest to a lane.
 */
#include "ipc/dispatcher.hpp"

#include "ipc/command_table.hpp"

namespace korven::ipc {

void Dispatcher::dispatch(std::string_view command_name, CallArgs args, Reply reply) {
  const Command* command = find_command(command_name);
  if (command == nullptr) {
    std::move(reply)(failure("command " + std::string(command_name) + " not found"));
    return;
  }
  if (command->runs_on == RunsOn::EventLoop) {
    std::move(reply)(command->run(args, state_, context_));
    return;
  }
  WorkerPool& lane = command->runs_on == RunsOn::Engine ? engine_lane_ : network_lane_;
  // Both are moved into the job, since the parameters are gone once dispatch returns.
  lane.post([this, command, args = std::move(args), reply = std::move(reply)]() mutable {
    std::move(reply)(command->run(args, state_, context_));
  });
}

}  // namespace korven::ipc
