#pragma once
// The handle behind an OutputFile of this platform's, to hand to a child.
#include <windows.h>

#include "platform/process.hpp"

namespace korven::platform::windows_impl {

// Owned by `file`: valid while it lives.
HANDLE output_file_handle(const OutputFile& file);

}  // namespace korven::platform::windows_impl
