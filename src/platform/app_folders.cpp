#include "platform/app_folders.hpp"

#include "platform/app_context.hpp"

namespace korven::platform {

Result<std::filesystem::path> app_folder(Platform& platform, AppFolder which) {
  Result<std::filesystem::path> base = [&] {
    switch (which) {
      case AppFolder::Roaming:
        return platform.roaming_app_data_dir();
      case AppFolder::Local:
        return platform.local_app_data_dir();
    }
    return Result<std::filesystem::path>(failure("no such application folder"));
  }();
  if (!base) return base;
  return *base / kAppIdentifier;
}

Result<std::filesystem::path> prepare_app_folder(Platform& platform, AppFolder which) {
  auto folder = app_folder(platform, which);
  if (!folder) return folder;
  // The folders hold the VLESS user id and keys, the engine's log of destinations, the page's
  // sign-in and the like: owner only, also when an older build left them readable by others.
  if (!platform.file_exists(*folder)) {
    if (auto made = platform.create_directories(*folder, FileAccess::Owner); !made) return failure(made.error());
  }
  if (auto narrowed = platform.restrict_to_owner(*folder); !narrowed) return failure(narrowed.error());
  return folder;
}

}  // namespace korven::platform
