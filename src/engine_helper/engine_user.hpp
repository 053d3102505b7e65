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
// and CAP_NET_BIND_SERVICE as ambient capabilities, so that they survive the exec of the engine;
// no_new_privs is set either way. System calls only: safe between fork and exec. False, with
// errno, when any step fails.
bool become(const EngineUser& user, bool network);

}  // namespace korven::engine_helper
