#pragma once
// The diagnostic text written at every start.
#include <cstdint>
#include <optional>
#include <string>

#include "vpn/engine_search.hpp"

namespace korven::vpn {

// The text of vpn_debug.log: the header, the time as a FILETIME count, one line per candidate,
// the selection and, when the configuration could be read as UTF-8, its first 500 bytes.
std::string debug_log_text(const EngineSearch& search, std::uint64_t filetime_now,
                           const std::optional<std::string>& config_text);

}  // namespace korven::vpn
