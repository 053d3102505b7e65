#pragma once
// Names the local document gives the engine's tunnel and that the block of traffic outside it
// relies on.
#include <cstdint>
#include <string_view>

namespace korven::platform {

// The TUN device the engine creates.
inline constexpr std::string_view kTunnelDevice = "korven";

// The routing mark the engine puts on every socket it opens (route.default_mark). The block of
// traffic outside the tunnel lets this mark through, so the engine reaches its server while every
// other program's packets are held to the tunnel.
inline constexpr std::uint32_t kEngineRoutingMark = 0x4b56;
// Whether the engine can mark its sockets on this system: sing-box refuses route.default_mark
// anywhere but on Linux.
#ifdef _WIN32
inline constexpr bool kEngineMarksSockets = false;
#else
inline constexpr bool kEngineMarksSockets = true;
#endif

}  // namespace korven::platform
