#pragma once
// The packaged engine service: a socket systemd listens on for the program, starting one engine
// helper per connection with the connection as its standard input (the helper's --service mode).
// The program uses it when it is there, with no password prompt, and pkexec otherwise.
#include <filesystem>
#include <memory>

#include "engine_runners/linux/helper_client.hpp"

namespace korven::engine_runners {

// As korven-engine-helper.socket (packaging/) listens.
inline constexpr std::string_view kEngineServiceSocket = "/run/korven/engine-helper.sock";

// kEngineServiceSocket, or the socket KORVEN_ENGINE_SERVICE_SOCKET names (tests run their own
// service). The variable only chooses what this user's own program connects to; the checks of
// connect_engine_service apply to it all the same, and the helper reads no environment.
std::filesystem::path engine_service_socket();

// The engine helper behind the service socket at `socket`; nullptr when there is no socket.
// Only a socket root set up is used: the socket and its folder owned by root, the folder
// writable by root alone, neither a link, and root listening. Anything else, and a refusal by
// the helper, fails with the reason; the caller then goes on as if there were no service.
Result<std::shared_ptr<EngineHelperClient>> connect_engine_service(const std::filesystem::path& socket);

}  // namespace korven::engine_runners
