#pragma once
// The application data folder, where the engine keeps its configuration files and logs.
#include <filesystem>
#include <string_view>

#include "platform/platform.hpp"
#include "result.hpp"

namespace korven::vpn {

inline constexpr std::string_view kConfigFile = "config.json";
inline constexpr std::string_view kConfigTypeFile = "config_type.txt";
inline constexpr std::string_view kServerRawFile = "config_server_raw.json";
inline constexpr std::string_view kServerMigratedFile = "config_server_migrated.json";
inline constexpr std::string_view kDebugLogFile = "vpn_debug.log";
inline constexpr std::string_view kEngineLogFile = "singbox.log";

// The roaming application data folder joined with the application identifier; fails with
// "Failed to get app data dir" when the base folder is unknown.
Result<std::filesystem::path> app_data_dir(platform::Platform& platform);

// The same folder, created owner-only with its parents when it does not exist yet, and narrowed
// to its owner (files 0600, folder 0700) when it does.
Result<std::filesystem::path> prepare_app_data_dir(platform::Platform& platform);

}  // namespace korven::vpn
