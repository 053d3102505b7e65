#include "engine_helper/service_peer.hpp"

#include <systemd/sd-login.h>

#include <cstdlib>
#include <string>

namespace korven::engine_helper {
namespace {

// One owner for the list sd-login hands out.
struct SessionList {
  char** names = nullptr;
  ~SessionList() {
    if (names == nullptr) return;
    for (char** name = names; *name != nullptr; ++name) std::free(*name);
    std::free(names);
  }
};

// Active, and local in polkit's sense: on a seat (a display or console of this machine) and not
// marked remote. An ssh or remote desktop login has no seat or is remote.
bool active_and_local(const char* session, uid_t user) {
  uid_t owner = 0;
  if (sd_session_get_uid(session, &owner) < 0 || owner != user) return false;
  if (sd_session_is_active(session) <= 0) return false;
  if (sd_session_is_remote(session) != 0) return false;  // remote, or not known to be local
  char* seat = nullptr;
  const int has_seat = sd_session_get_seat(session, &seat);
  std::free(seat);
  return has_seat >= 0;
}

}  // namespace

Result<void> may_use_service(uid_t user) {
  if (user == 0) return {};
  // The whole user, not the calling process's own session: any process of that user can act in
  // the user's desktop session anyway, and a pid could have been reused since connect().
  SessionList active;
  const int count = sd_uid_get_sessions(user, 1, &active.names);
  for (int i = 0; i < count && active.names != nullptr; ++i)
    if (active_and_local(active.names[i], user)) return {};
  return failure("the engine service serves only root and the user of the active local session; user " +
                 std::to_string(user) + " has no active local session");
}

}  // namespace korven::engine_helper
