#pragma once
// Where sing-box is looked for.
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
  std::vector<EngineCandidate> candidates;        // in the order they are tried
  std::optional<std::filesystem::path> selected;  // the first that exists
};

// Probes, in order: <executable folder>/resources/<name>, <resource folder>/resources/<name> and
// <resource folder>/<name>. The resource folder is the build's installed resource folder, or the
// executable's folder when the build names none.
EngineSearch find_engine(platform::Platform& platform, const std::string& engine_file_name);

}  // namespace korven::vpn
