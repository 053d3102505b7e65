/*
 * Gives the VPN code its roaming data folder, looking the folder up before creating it so that an
 * unknown one yields the same fixed error text from both functions.
 */
#include "vpn/app_data.hpp"

#include "platform/app_folders.hpp"

namespace korven::vpn {

Result<std::filesystem::path> app_data_dir(platform::Platform& platform) {
  auto dir = platform::app_folder(platform, platform::AppFolder::Roaming);
  if (!dir) return failure("Failed to get app data dir");
  return dir;
}

Result<std::filesystem::path> prepare_app_data_dir(platform::Platform& platform) {
  if (auto dir = app_data_dir(platform); !dir) return dir;
  return platform::prepare_app_folder(platform, platform::AppFolder::Roaming);
}

}  // namespace korven::vpn
