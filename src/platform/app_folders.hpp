#pragma once
// The application's own folders: a base folder of the platform joined with the identifier.
#include <filesystem>

#include "platform/platform.hpp"
#include "result.hpp"

namespace korven::platform {

enum class AppFolder {
  Roaming,  // configuration files and logs
  Local,    // the web view's profile
};

// The folder's path; the error is the platform's reason the base folder is unknown.
Result<std::filesystem::path> app_folder(Platform& platform, AppFolder which);

// The same folder, created owner-only with its parents when it does not exist yet, else narrowed
// to its owner (folder 0700, its files 0600); the error is the platform's.
Result<std::filesystem::path> prepare_app_folder(Platform& platform, AppFolder which);

}  // namespace korven::platform
