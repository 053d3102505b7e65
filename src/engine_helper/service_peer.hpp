#pragma once
// Who may use the engine helper as a system service (socket-activated, no password prompt):
// root, and the user of an active local session, i.e. the person at this computer's screen.
#include <sys/types.h>

#include "result.hpp"

namespace korven::engine_helper {

// Succeeds for root and for a user with an active session on a local seat (logind's records);
// otherwise fails with the reason, for the one error line the caller gets.
Result<void> may_use_service(uid_t user);

}  // namespace korven::engine_helper
