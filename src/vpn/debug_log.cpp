#include "vpn/debug_log.hpp"

#include "vpn/utf8_text.hpp"

namespace korven::vpn {
namespace {

constexpr std::size_t kConfigPreviewBytes = 500;

// The path as a quoted text: backslashes doubled, double quotes escaped.
std::string quoted(const std::filesystem::path& path) {
  std::string text = "\"";
  for (const char c : path.string()) {
    if (c == '\\' || c == '"') text += '\\';
    text += c;
  }
  return text + "\"";
}

}  // namespace

EngineSearch find_engine(platform::Platform& platform, const std::string& engine_file_name) {
  std::filesystem::path executable_dir;
  if (auto executable = platform.executable_path()) executable_dir = executable->parent_path();
  const std::filesystem::path& resource_dir = executable_dir;

  const auto under = [](const std::filesystem::path& dir, const std::filesystem::path& rest) {
    return dir.empty() ? std::filesystem::path() : dir / rest;
  };
  EngineSearch search;
  for (const auto& path : {under(executable_dir, std::filesystem::path("resources") / engine_file_name),
                           under(resource_dir, std::filesystem::path("resources") / engine_file_name),
                           under(resource_dir, engine_file_name)}) {
    const bool exists = !path.empty() && platform.file_exists(path);
    search.candidates.push_back({path, exists});
    if (exists && !search.selected) search.selected = path;
  }
  return search;
}

std::string debug_log_text(const EngineSearch& search, std::uint64_t filetime_now,
                           const std::optional<std::string>& config_text) {
  std::string text = "=== VPN Connect ===\n";
  text += "Time: SystemTime { intervals: " + std::to_string(filetime_now) + " }\n";
  for (const EngineCandidate& candidate : search.candidates)
    text += "  " + candidate.path.string() + " \u2014 " + (candidate.exists ? "OK" : "not found") + "\n";
  text += "Selected: " + (search.selected ? "Some(" + quoted(*search.selected) + ")" : std::string("None")) + "\n";
  if (config_text) text += "Config preview: " + std::string(head_of(*config_text, kConfigPreviewBytes)) + "\n";
  return text;
}

}  // namespace korven::vpn
