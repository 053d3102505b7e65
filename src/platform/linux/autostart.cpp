// The login autostart entry (XDG autostart): written and read as a desktop entry through GIO.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/app_context.hpp"
#include "platform/glib_handle.hpp"
#include "platform/linux/native_platform.hpp"

namespace korven::platform::linux_impl {
namespace {

using KeyFilePtr = Owned<GKeyFile, g_key_file_unref>;

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
// GNOME's switch for an entry the user turned off without removing it.
constexpr const char* kEnabledKey = "X-GNOME-Autostart-enabled";

std::string entry_name() { return std::string(kAppIdentifier) + ".desktop"; }

Result<std::filesystem::path> autostart_file(Platform& platform) {
  auto config = platform.roaming_app_data_dir();
  if (!config) return failure("no config folder for the autostart entry: " + config.error());
  return *config / "autostart" / entry_name();
}

// One argument of an Exec key as the desktop entry format quotes it: double quotes around a
// path with reserved characters, a backslash before `"`, backquote, `$` and `\`; `%` doubled
// (GIO then counts such an entry as off, since it looks for the program before undoubling).
std::string exec_argument(const std::string& argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  if (argument.find_first_of(kReserved) == std::string::npos) return quoted;
  return '"' + quoted + '"';
}

std::string gerror_text(GError* raw) {
  const GErrorPtr error(raw);
  return error ? error->message : "no reason given";
}

}  // namespace

Result<bool> LinuxPlatform::starts_at_login() {
  auto file = autostart_file(*this);
  if (!file) return failure(file.error());
  if (!std::filesystem::exists(*file)) return false;
  // GIO refuses an entry that is no application or whose program is gone; Hidden is the
  // desktop's way of removing an entry.
  const GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new_from_filename(file->c_str()));
  if (!entry || g_desktop_app_info_get_is_hidden(entry.get())) return false;
  if (g_desktop_app_info_has_key(entry.get(), kEnabledKey) && !g_desktop_app_info_get_boolean(entry.get(), kEnabledKey))
    return false;
  return true;
}

Result<void> LinuxPlatform::set_start_at_login(bool enabled) {
  auto file = autostart_file(*this);
  if (!file) return failure(file.error());
  if (!enabled) {
    std::error_code error;
    std::filesystem::remove(*file, error);
    if (error) return failure("cannot remove " + file->string() + ": " + errno_text(error.value()));
    return {};
  }
  auto program = executable_path();
  if (!program) return failure("cannot name the program for the autostart entry: " + program.error());

  // The installed entry's names and icon where there is one; the command is always this program.
  const KeyFilePtr entry(g_key_file_new());
  const GObjectPtr<GDesktopAppInfo> installed(g_desktop_app_info_new(entry_name().c_str()));
  if (!installed || !g_key_file_load_from_file(entry.get(), g_desktop_app_info_get_filename(installed.get()),
                                               G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
    g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, std::string(kProductName).c_str());
    g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, std::string(kAppIdentifier).c_str());
  }
  // An entry for starting, not for menus: nothing it declares for menus or links carries over.
  for (const char* key : {G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, "Actions",
                          G_KEY_FILE_DESKTOP_KEY_DBUS_ACTIVATABLE, G_KEY_FILE_DESKTOP_KEY_HIDDEN})
    g_key_file_remove_key(entry.get(), kGroup, key, nullptr);
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC,
                        (exec_argument(program->string()) + " --background").c_str());
  g_key_file_set_boolean(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_boolean(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, TRUE);
  g_key_file_set_boolean(entry.get(), kGroup, kEnabledKey, TRUE);

  if (auto made = create_directories(file->parent_path(), FileAccess::Shared); !made)
    return failure("cannot create " + file->parent_path().string() + ": " + made.error());
  GError* raw = nullptr;
  // Written to a new file and renamed over the old one.
  if (!g_key_file_save_to_file(entry.get(), file->c_str(), &raw))
    return failure("cannot write " + file->string() + ": " + gerror_text(raw));
  return {};
}

}  // namespace korven::platform::linux_impl
