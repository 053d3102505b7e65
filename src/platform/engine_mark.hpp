#pragma once
// The routing mark the engine puts on every socket it opens (the local document's
// route.default_mark). The firewall that blocks traffic outside the tunnel lets this mark through
// and nothing else that leaves beside the TUN device, so the engine reaches its server while
// every other program's packets are held to the tunnel.
#include <cstdint>

namespace korven::platform {

inline constexpr std::uint32_t kEngineRoutingMark = 0x4b56;

}  // namespace korven::platform
