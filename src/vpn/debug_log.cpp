/*
 * Builds the diagnostic text in memory from the results of the engine search and an optional
 * configuration, and leaves writing it to the caller.
 */
#include "vpn/debug_log.hpp"

#include "vpn/utf8_text.hpp"

namespace korven::vpn {
namespace {

constexpr std::size_t kConfigPreviewBytes = 500;

// The path as a quoted text: backslashes doubled, double quotes escaped.
std::string quoted(const std::filesystem::path& path) {
  std::string text = "\"";
  for (const char c : path.string()) {
    // The path C:\a comes out as "C:\\a", quotes included.
    if (c == '\\' || c == '"') text += '\\';
    text += c;
  }
  return text + "\"";
}

}  // namespace

std::string debug_log_text(const EngineSearch& search, std::uint64_t filetime_now,
                           const std::optional<std::string>& config_text) {
  std::string text = "=== VPN Connect ===\n";
  text += "Time: SystemTime { intervals: " + std::to_string(filetime_now) + " }\n";
  for (const EngineCandidate& candidate : search.candidates)
    text += "  " + candidate.path.string() + " \u2014 " + (candidate.exists ? "OK" : "not found") + "\n";
  text += "Selected: " + (search.selected ? "Some(" + quoted(*search.selected) + ")" : std::string("None")) + "\n";
  // Without a configuration text this line is left out, whereas a missing selection still gets its
  // line, as None.
  if (config_text) text += "Config preview: " + std::string(head_of(*config_text, kConfigPreviewBytes)) + "\n";
  return text;
}

}  // namespace korven::vpn
