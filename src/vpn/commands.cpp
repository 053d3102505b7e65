#include "vpn/commands.hpp"

#include "platform/tunnel_device.hpp"
#include "vpn/app_data.hpp"
#include "vpn/engine_allow_list.hpp"
#include "vpn/local_config.hpp"
#include "vpn/migration.hpp"
#include "vpn/supervisor.hpp"

namespace korven::vpn {
namespace {

using platform::FileAccess;

constexpr std::string_view kLocalConfigType = "local_fallback (no smart routing)";
constexpr std::string_view kServerConfigType = "server_config (with smart routing)";

bool already_running(VpnState& state) {
  std::lock_guard lock(state.flag_lock);
  return state.is_running;
}

}  // namespace

Result<bool> connect_vpn(const VpnConfig& config, VpnState& state, const AppContext& context,
                         bool block_outside_tunnel) {
  if (already_running(state)) return true;
  const std::string document = build_local_config(config);
  platform::Platform& platform = context.platform;
  auto folder = prepare_app_data_dir(platform);
  if (!folder) return failure(folder.error());

  // Every file here may hold the VLESS user id and keys: owner only.
  const std::filesystem::path config_path = *folder / kConfigFile;
  if (auto written = platform.write_file(config_path, document, FileAccess::Owner); !written)
    return failure(written.error());
  (void)platform.write_file(*folder / kConfigTypeFile, kLocalConfigType, FileAccess::Owner);
  return start_singbox(state, context, {.file = config_path, .text = document}, block_outside_tunnel);
}

Result<bool> connect_vpn_with_config(const std::string& singbox_config, VpnState& state, const AppContext& context,
                                     bool block_outside_tunnel) {
  if (already_running(state)) return true;
  platform::Platform& platform = context.platform;
  auto folder = prepare_app_data_dir(platform);
  if (!folder) return failure(folder.error());

  (void)platform.write_file(*folder / kServerRawFile, singbox_config, FileAccess::Owner);
  // Marked as the local document marks them, so the block lets the engine reach its server.
  const std::string migrated = migrate_server_config(
      singbox_config, platform::kEngineMarksSockets ? std::optional(platform::kEngineRoutingMark) : std::nullopt);
  (void)platform.write_file(*folder / kServerMigratedFile, migrated, FileAccess::Owner);
  (void)platform.write_file(*folder / kConfigTypeFile, kServerConfigType, FileAccess::Owner);
  // The engine helper refuses it too; here the refusal is a text the page can show, and the page
  // goes on to the local document.
  if (auto allowed = vet_engine_document(migrated); !allowed) return failure(allowed.error());
  const std::filesystem::path config_path = *folder / kConfigFile;
  if (auto written = platform.write_file(config_path, migrated, FileAccess::Owner); !written)
    return failure(written.error());
  return start_singbox(state, context, {.file = config_path, .text = migrated}, block_outside_tunnel);
}

Result<bool> disconnect_vpn(VpnState& state, const AppContext& context) {
  // A block that stays is said, never answered as a clean disconnect.
  if (auto stopped = stop_singbox(state, context); !stopped) return failure(stopped.error());
  return true;
}

Result<bool> get_vpn_status(VpnState& state, const AppContext&) { return singbox_status(state); }

void leave_running(VpnState& state) {
  std::lock_guard lock(state.child_lock);
  if (state.process) state.process->release();
}

}  // namespace korven::vpn
