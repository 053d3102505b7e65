#pragma once
#include <string>

namespace korven::platform::linux_impl {

// The text of an errno value: "message (os error N)".
std::string errno_text(int code);

}  // namespace korven::platform::linux_impl
