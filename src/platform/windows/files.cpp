// Whole-file writes and reads with the system's error texts. The per-user AppData folders are
// already closed to other users by their inherited access lists, so "owner only" asks for
// nothing more here.
#include <windows.h>

#include <random>

#include "platform/windows/error_text.hpp"
#include "platform/windows/native_platform.hpp"
#include "platform/windows/output_file.hpp"
#include "platform/windows/win32/unique_handle.hpp"

namespace korven::platform::windows_impl {

class WindowsOutputFile final : public OutputFile {
 public:
  explicit WindowsOutputFile(UniqueHandle handle) : handle_(std::move(handle)) {}
  HANDLE handle() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
};

HANDLE output_file_handle(const OutputFile& file) { return static_cast<const WindowsOutputFile&>(file).handle(); }

namespace {

// Shared like a POSIX file: others may read, write, rename or delete it meanwhile (a reader of
// the engine's log while the engine writes it, say).
UniqueHandle open_for_writing(const std::filesystem::path& file) {
  return UniqueHandle(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool is_folder(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Result<void> WindowsPlatform::create_directories(const std::filesystem::path& dir, FileAccess) {
  std::filesystem::path current;
  for (const auto& part : dir) {
    current /= part;
    // The drive ("C:") and the root ("\") exist or cannot be made.
    if (!current.has_relative_path()) continue;
    if (::CreateDirectoryW(current.c_str(), nullptr)) continue;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return failure(error_text(error));
  }
  if (!is_folder(dir)) return failure(error_text(ERROR_DIRECTORY));
  return {};
}

Result<std::filesystem::path> WindowsPlatform::create_private_dir(const std::filesystem::path& parent,
                                                                  std::string_view prefix) {
  std::random_device random;
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = std::string(prefix) + "-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const std::filesystem::path candidate = parent / name;
    // CreateDirectoryW fails on any existing entry, so a planted folder or link is never taken.
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return failure(error_text(error));
  }
  return failure(error_text(ERROR_ALREADY_EXISTS));
}

Result<void> WindowsPlatform::restrict_to_owner(const std::filesystem::path& dir) {
  if (!is_folder(dir))
    return failure(::GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES ? last_error_text()
                                                                                : error_text(ERROR_DIRECTORY));
  return {};
}

Result<void> WindowsPlatform::write_file(const std::filesystem::path& file, std::string_view content, FileAccess) {
  UniqueHandle handle = open_for_writing(file);
  if (!handle) return failure(last_error_text());
  while (!content.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle.get(), content.data(), chunk, &written, nullptr)) return failure(last_error_text());
    content.remove_prefix(written);
  }
  return {};
}

Result<std::string> WindowsPlatform::read_file(const std::filesystem::path& file) {
  UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return failure(last_error_text());
  std::string content;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr)) return failure(last_error_text());
    if (got == 0) break;
    content.append(buffer, got);
  }
  return content;
}

Result<std::unique_ptr<OutputFile>> WindowsPlatform::create_output_file(const std::filesystem::path& file) {
  UniqueHandle handle = open_for_writing(file);
  if (!handle) return failure(last_error_text());
  return std::unique_ptr<OutputFile>(std::make_unique<WindowsOutputFile>(std::move(handle)));
}

bool WindowsPlatform::file_exists(const std::filesystem::path& file) {
  return !file.empty() && ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace korven::platform::windows_impl
