#pragma once
// What the engine sets up for its TUN device and leaves behind when it ends without being asked
// (killed, crashed): its policy rules (priorities 9000-9010), its routing table 2022, the device.
// Removed only while no engine runs, so a running tunnel is never cut.
#include <filesystem>
#include <string_view>

#include "result.hpp"

namespace korven::platform::linux_impl {

// Removes, IPv4 and IPv6, the engine's rules and routes and the TUN device `device` (when it is a
// TUN device). Answers the first failure; everything else is still tried.
Result<void> remove_engine_routes(std::string_view device);

// The same once no process of the file `engine` runs any more (leftovers just signalled get a
// moment to go); nothing while one still runs: another user's tunnel, through the service.
Result<void> remove_engine_routes_when_idle(const std::filesystem::path& engine, std::string_view device);

}  // namespace korven::platform::linux_impl
