// The processes of one image file: every process, never this one, whose image is the file itself.
// The image file is compared by identity (volume and file index), never by name, so another
// program that merely shares the file name is left alone.
// <windows.h> first: <tlhelp32.h> builds on its definitions.
#include <windows.h>

#include <tlhelp32.h>

#include <optional>

#include "platform/windows/error_text.hpp"
#include "platform/windows/leftovers.hpp"
#include "platform/windows/win32/unique_handle.hpp"

namespace korven::platform::windows_impl {
namespace {

struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FileIdentity&) const = default;
};

Result<FileIdentity> identity_of(const std::wstring& path) {
  // No access asked for: only the file's attributes are read, also of a running program.
  UniqueHandle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return failure(last_error_text());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return failure(last_error_text());
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

std::optional<std::wstring> image_path(HANDLE process) {
  std::wstring buffer(32768, L'\0');
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!::QueryFullProcessImageNameW(process, 0, buffer.data(), &length)) return std::nullopt;
  buffer.resize(length);
  return buffer;
}

bool same_file_name(std::wstring_view path, std::wstring_view name) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring_view base = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  return ::CompareStringOrdinal(base.data(), static_cast<int>(base.size()), name.data(), static_cast<int>(name.size()),
                                TRUE) == CSTR_EQUAL;
}

}  // namespace

Result<int> end_processes_of(const std::filesystem::path& executable) {
  auto engine_identity = identity_of(executable.wstring());
  if (!engine_identity) return failure(engine_identity.error());
  const std::wstring engine_name = executable.filename().wstring();

  UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return failure(last_error_text());
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = ::GetCurrentProcessId();
  int ended = 0;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    // The name only narrows the search; the file decides.
    if (entry.th32ProcessID == self || !same_file_name(entry.szExeFile, engine_name)) continue;
    // The open handle pins the process: its id cannot name another one while it is held.
    UniqueHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!process) continue;  // not ours to inspect
    const auto image = image_path(process.get());
    if (!image) continue;
    const auto image_identity = identity_of(*image);
    if (!image_identity || *image_identity != *engine_identity) continue;
    if (!::TerminateProcess(process.get(), 1)) continue;
    ++ended;
    // Its adapter and files are let go only once it has really ended.
    ::WaitForSingleObject(process.get(), 5000);
  }
  return ended;
}

}  // namespace korven::platform::windows_impl
