#pragma once
// The descriptor behind an OutputFile of this platform's, to hand to a child or over a socket.
#include "platform/process.hpp"

namespace korven::platform::linux_impl {

// Owned by `file`: valid while it lives.
int output_file_descriptor(const OutputFile& file);

}  // namespace korven::platform::linux_impl
