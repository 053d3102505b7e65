#include "ipc/dispatcher.hpp"

#include "ipc/command_table.hpp"

namespace korven::ipc {

void Dispatcher::dispatch(std::string_view command_name, CallArgs args, Reply reply) {
  const Command* command = find_command(command_name);
  if (command == nullptr) {
    reply(failure("command " + std::string(command_name) + " not found"));
    return;
  }
  if (command->runs_on == RunsOn::EventLoop) {
    reply(command->run(args, state_, context_));
    return;
  }
  workers_.post([this, command, args = std::move(args), reply = std::move(reply)] {
    reply(command->run(args, state_, context_));
  });
}

}  // namespace korven::ipc
