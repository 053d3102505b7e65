#pragma once
// The one answer every accepted call gets: a JSON value, or a failure text.
#include <functional>

#include "json.hpp"
#include "result.hpp"

namespace korven::ipc {

using Answer = Result<Json>;
// Sent exactly once per call: on the calling thread for commands that run there, on a worker
// thread otherwise. It can be neither copied nor called twice: `std::move(reply)(answer)`.
using Reply = std::move_only_function<void(Answer) &&>;

}  // namespace korven::ipc
