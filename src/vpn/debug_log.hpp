#pragma once
// Where sing-box is looked for, and the diagnostic text written at every start.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace korven::vpn {

struct EngineCandidate {
  std::filesystem::path path;  // empty when its folder is unknown
  bool exists = false;
};

struct EngineSearch {
  std::vector<EngineCandidate> candidates;  // in the order they are tried
  std::optional<std::filesystem::path> selected;  // the first that exists
};

// Probes, in order: <executable folder>/resources/<name>, <resource folder>/resources/<name> and
// <resource folder>/<name>. The resource folder is the executable's folder.
EngineSearch find_engine(platform::Platform& platform, const std::string& engine_file_name);

// The text of vpn_debug.log: the header, the time as a FILETIME count, one line per candidate,
// the selection and, when the configuration could be read as UTF-8, its first 500 bytes.
std::string debug_log_text(const EngineSearch& search, std::uint64_t filetime_now,
                           const std::optional<std::string>& config_text);

}  // namespace korven::vpn
