/*
 * Probes each place the engine may stand, going on after a hit so that the caller gets the full
 * list, and selects the first that exists.
 */
#include "vpn/engine_search.hpp"

#include "build_settings.hpp"

namespace korven::vpn {

EngineSearch find_engine(platform::Platform& platform, const std::string& engine_file_name) {
  std::filesystem::path executable_dir;
  // When the path is unknown the folder stays empty, and under() then gives an empty path instead
  // of one relative to the working directory.
  if (auto executable = platform.executable_path()) executable_dir = executable->parent_path();
  // An installed program keeps its engine in a folder of its own (e.g. /usr/lib/korven).
  const std::filesystem::path resource_dir =
      build_settings::resource_folder.empty() ? executable_dir : std::filesystem::path(build_settings::resource_folder);

  const auto under = [](const std::filesystem::path& dir, const std::filesystem::path& rest) {
    return dir.empty() ? std::filesystem::path() : dir / rest;
  };
  EngineSearch search;
  // When both folders are the same, the first two candidates are equal.
  for (const auto& path : {under(executable_dir, std::filesystem::path("resources") / engine_file_name),
                           under(resource_dir, std::filesystem::path("resources") / engine_file_name),
                           under(resource_dir, engine_file_name)}) {
    const bool exists = !path.empty() && platform.file_exists(path);
    search.candidates.push_back({path, exists});
    if (exists && !search.selected) search.selected = path;
  }
  return search;
}

}  // namespace korven::vpn
