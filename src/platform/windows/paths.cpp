// The program's own path and the user's known folders: roaming AppData for configuration and
// logs, local AppData for the web view's profile, the temporary folder for scratch files.
// <windows.h> first: the others build on its definitions.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/windows/error_text.hpp"
#include "platform/windows/native_platform.hpp"

namespace korven::platform::windows_impl {
namespace {

Result<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
  PWSTR raw = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  // The buffer is the caller's to free whether or not the call succeeded.
  const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owned(raw, ::CoTaskMemFree);
  if (FAILED(result)) return failure(error_text(static_cast<unsigned long>(result)));
  return std::filesystem::path(raw);
}

}  // namespace

Result<std::filesystem::path> WindowsPlatform::roaming_app_data_dir() { return known_folder(FOLDERID_RoamingAppData); }

Result<std::filesystem::path> WindowsPlatform::local_app_data_dir() { return known_folder(FOLDERID_LocalAppData); }

Result<std::filesystem::path> WindowsPlatform::runtime_dir() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  if (length == 0 || length > MAX_PATH) return failure(last_error_text());
  return std::filesystem::path(std::wstring_view(buffer, length));
}

Result<std::filesystem::path> WindowsPlatform::executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return failure(last_error_text());
    // A full buffer means the path may have been cut: try again with more room.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return failure(error_text(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace korven::platform::windows_impl
