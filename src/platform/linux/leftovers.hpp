#pragma once
#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "result.hpp"

namespace korven::platform::linux_impl {

// Ends every process, never the caller, whose executable is the file `executable` (same device
// and inode). Each process is signalled through a pidfd checked to be alive after the match, so
// a pid reused meanwhile is never hit. Processes this user may not inspect are passed over, and
// with `owner` those whose real user is another. Answers how many were signalled. With `signal`
// 0, nothing is ended: the answer counts the processes still running the file.
Result<int> end_processes_of(const std::filesystem::path& executable, std::optional<uid_t> owner = std::nullopt,
                             int signal = SIGKILL);

}  // namespace korven::platform::linux_impl
