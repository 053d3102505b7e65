// Child processes: CreateProcessW without a console window, with the engine's stream wiring;
// exit query, TerminateProcess(1), wait.
#include <windows.h>

#include <mutex>
#include <vector>

#include "platform/windows/error_text.hpp"
#include "platform/windows/native_platform.hpp"
#include "platform/windows/output_file.hpp"
#include "platform/windows/win32/command_line.hpp"
#include "platform/windows/win32/unique_handle.hpp"
#include "platform/windows/win32/wide_text.hpp"

namespace korven::platform::windows_impl {

namespace {

class WindowsChildProcess final : public ChildProcess {
 public:
  WindowsChildProcess(UniqueHandle process, DWORD pid) : process_(std::move(process)), pid_(pid) {}
  ~WindowsChildProcess() override {
    if (!exit_status_ && !released_) {
      (void)kill();
      (void)wait();
    }
  }

  int pid() const override { return static_cast<int>(pid_); }

  Result<std::optional<int>> try_exit_status() override {
    if (exit_status_) return exit_status_;
    switch (::WaitForSingleObject(process_.get(), 0)) {
      case WAIT_TIMEOUT:
        return std::optional<int>{};
      case WAIT_OBJECT_0:
        return read_exit_code();
      default:
        return failure(last_error_text());
    }
  }

  Result<void> kill() override {
    if (exit_status_) return {};
    if (::TerminateProcess(process_.get(), 1)) return {};
    const DWORD error = ::GetLastError();
    // Refused because it has already ended: nothing left to do.
    if (::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return {};
    return failure(error_text(error));
  }

  Result<int> wait() override {
    if (exit_status_) return *exit_status_;
    if (::WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0) return failure(last_error_text());
    auto status = read_exit_code();
    if (!status) return failure(status.error());
    return **status;
  }

  // Nothing to reap on Windows: the child simply runs on without us.
  void release() override { released_ = true; }

 private:
  Result<std::optional<int>> read_exit_code() {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) return failure(last_error_text());
    exit_status_ = static_cast<int>(code);
    return exit_status_;
  }

  UniqueHandle process_;
  DWORD pid_;
  std::optional<int> exit_status_;
  bool released_ = false;
};

// An inheritable duplicate of `handle`, for one child's standard stream.
Result<UniqueHandle> inheritable_copy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return failure(last_error_text());
  return UniqueHandle(copy);
}

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    ::DeleteProcThreadAttributeList(list);
    ::HeapFree(::GetProcessHeap(), 0, list);
  }
};
using AttributeList = std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter>;

// A list that limits what the child inherits to `handles` (the array must outlive the launch).
Result<AttributeList> inherit_only(std::vector<HANDLE>& handles) {
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto* raw = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(::HeapAlloc(::GetProcessHeap(), 0, size));
  if (raw == nullptr) return failure(error_text(ERROR_NOT_ENOUGH_MEMORY));
  if (!::InitializeProcThreadAttributeList(raw, 1, 0, &size)) {
    const DWORD error = ::GetLastError();
    ::HeapFree(::GetProcessHeap(), 0, raw);
    return failure(error_text(error));
  }
  AttributeList list(raw);
  if (!::UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr))
    return failure(last_error_text());
  return list;
}

// Launches take turns: the inheritable copies exist only for the moment of one launch, so no
// other child started meanwhile picks them up.
std::mutex launch_lock;

}  // namespace

Result<std::unique_ptr<ChildProcess>> WindowsPlatform::launch(const LaunchOptions& options) {
  std::wstring command_line = quote_argument(options.program.wstring());
  for (const std::string& arg : options.args) command_line += L" " + quote_argument(to_wide(arg));

  const std::lock_guard lock(launch_lock);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Standard output goes to the null device.
  UniqueHandle null_device(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null_device) return failure(last_error_text());
  std::vector<HANDLE> inherited{null_device.get()};
  // Standard input is this process's own (none in a program without a console).
  UniqueHandle input;
  if (HANDLE own = ::GetStdHandle(STD_INPUT_HANDLE); own != nullptr && own != INVALID_HANDLE_VALUE) {
    if (auto copy = inheritable_copy(own)) {
      input = std::move(*copy);
      inherited.push_back(input.get());
    }
  }
  // Standard error goes to the sink, or is this process's own.
  UniqueHandle error;
  HANDLE error_source =
      options.stderr_sink != nullptr ? output_file_handle(*options.stderr_sink) : ::GetStdHandle(STD_ERROR_HANDLE);
  if (error_source != nullptr && error_source != INVALID_HANDLE_VALUE) {
    auto copy = inheritable_copy(error_source);
    if (!copy) return failure(copy.error());
    error = std::move(*copy);
    inherited.push_back(error.get());
  }
  auto attributes = inherit_only(inherited);
  if (!attributes) return failure(attributes.error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = null_device.get();
  startup.StartupInfo.hStdError = error.get();
  startup.lpAttributeList = attributes->get();
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(options.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                        &started))
    return failure(last_error_text());
  const UniqueHandle thread(started.hThread);
  return std::unique_ptr<ChildProcess>(
      std::make_unique<WindowsChildProcess>(UniqueHandle(started.hProcess), started.dwProcessId));
}

}  // namespace korven::platform::windows_impl
