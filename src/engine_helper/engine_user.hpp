#pragma once
// Whom the engine runs as. The engine reads and writes every file its document names, so as the
// service (no password asked) it runs as the user who connected, with only the network
// capabilities a TUN device and its routes need: it can touch no file that user could not.
#include <sys/types.h>

#include <vector>

#include "result.hpp"

namespace korven::engine_helper {

struct EngineUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary groups, as at that user's login
};

// `uid` with its group and supplementary groups from the password and group databases.
Result<EngineUser> engine_user(uid_t uid);

// Turns the calling process (root) into `user`. With `network`, keeps CAP_NET_ADMIN, CAP_NET_RAW
// and CAP_NET_BIND_SERVICE permitted, effective and inheritable, and no ambient capability: the
// engine file's own inheritable file capabilities (carries_network_capabilities) give them to the
// engine across the exec, and nothing the engine executes gets any. no_new_privs is set either
// way. System calls only: safe between fork and exec. False, with errno, when any step fails.
bool become(const EngineUser& user, bool network);

// Whether the open engine file carries the network capabilities as inheritable file capabilities
// with the effective flag (setcap cap_net_admin,cap_net_raw,cap_net_bind_service+ei).
bool carries_network_capabilities(int engine);

// The command that gives the engine file its capabilities, for the refusal's text.
inline constexpr const char* kEngineCapabilitiesCommand = "setcap cap_net_admin,cap_net_raw,cap_net_bind_service+ei";

}  // namespace korven::engine_helper
