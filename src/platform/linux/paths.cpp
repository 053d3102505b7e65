// XDG base folders and the running executable's path.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/native_platform.hpp"

namespace korven::platform::linux_impl {
namespace {

// An unset, empty or relative HOME is passed over for the password database's entry of the
// effective user.
Result<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::filesystem::path(home);
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
    return std::filesystem::path(entry->pw_dir);
  return failure("no home folder for this user");
}

// An XDG variable counts only when it holds an absolute path; otherwise the default under home.
Result<std::filesystem::path> xdg_dir(const char* variable, const char* default_under_home) {
  // With XDG_CONFIG_HOME unset or set to "conf" and HOME=/home/u, the answer is /home/u/.config.
  // The folder is only named here, not created.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
    return std::filesystem::path(value);
  auto home = home_dir();
  if (!home) return home;
  return *home / default_under_home;
}

}  // namespace

Result<std::filesystem::path> LinuxPlatform::roaming_app_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> LinuxPlatform::local_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

// Has no default under home: without an absolute XDG_RUNTIME_DIR the system's temporary folder
// stands in.
Result<std::filesystem::path> LinuxPlatform::runtime_dir() {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value != nullptr && value[0] == '/')
    return std::filesystem::path(value);
  return std::filesystem::temp_directory_path();
}

Result<std::filesystem::path> LinuxPlatform::executable_path() {
  std::string buffer(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0) return failure(errno_text(errno));
  // readlink writes no terminator and answers the byte count; without this cut the path would keep
  // the buffer's trailing NUL bytes.
  buffer.resize(static_cast<std::size_t>(length));
  return std::filesystem::path(buffer);
}

}  // namespace korven::platform::linux_impl
