#pragma once
#include <filesystem>

#include "result.hpp"

namespace korven::platform::windows_impl {

// Ends every process, never the caller, whose image is the file `executable` itself (volume and
// file index), never another program that merely shares its name; waits a moment for each to
// go. Answers how many were ended.
Result<int> end_processes_of(const std::filesystem::path& executable);

}  // namespace korven::platform::windows_impl
