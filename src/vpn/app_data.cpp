#include "vpn/app_data.hpp"

#include "app/app_context.hpp"

namespace korven::vpn {

Result<std::filesystem::path> app_data_dir(platform::Platform& platform) {
  auto base = platform.roaming_app_data_dir();
  if (!base) return failure("Failed to get app data dir");
  return *base / kAppIdentifier;
}

Result<std::filesystem::path> prepare_app_data_dir(platform::Platform& platform) {
  auto dir = app_data_dir(platform);
  if (!dir) return dir;
  if (!platform.file_exists(*dir)) {
    // The folder holds the VLESS user id and keys: owner only.
    auto created = platform.create_directories(*dir, platform::FileAccess::Owner);
    if (!created) return failure(created.error());
  }
  return dir;
}

}  // namespace korven::vpn
