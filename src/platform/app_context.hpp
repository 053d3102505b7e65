#pragma once
// What the host hands its commands besides their arguments: the operating system and the
// application's identity, from which the commands find their folders.
#include <string_view>

#include "platform/platform.hpp"

namespace korven {

inline constexpr std::string_view kAppIdentifier = "com.korven.client";
inline constexpr std::string_view kProductName = "KORVEN";

struct AppContext {
  platform::Platform& platform;
};

}  // namespace korven
