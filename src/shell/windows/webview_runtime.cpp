/*
 * Loads WebView2Loader.dll from the program's own folder, takes two functions from it by name and
 * asks one of them which browser runtime is installed. A failure at any step returns a text with
 * its cause, which missing_runtime_text puts at the end of the message for the user. On success
 * the result carries the library together with the function pointer, which is valid only while
 * that library stays loaded.
 */
#include "shell/windows/webview_runtime.hpp"

#include <objbase.h>

#include <cstdio>
#include <filesystem>

#include "platform/windows/win32/wide_text.hpp"

namespace korven::shell::windows_shell {
namespace {

using GetVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

std::string hresult_text(HRESULT result) {
  char text[16];
  // The cast keeps a negative HRESULT at eight digits: 0x80070002 takes ten characters and the
  // terminator.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

Result<WebViewRuntime> find_webview_runtime(const std::filesystem::path& program_folder) {
  WebViewRuntime runtime;
  // By its full path beside the program: never from the current directory or the search path.
  if (!program_folder.is_absolute()) return failure("the program's folder is unknown");
  const std::filesystem::path loader_path = program_folder / L"WebView2Loader.dll";
  // With a full path, this flag has the loader's own dependencies looked for in its folder.
  runtime.loader.reset(::LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!runtime.loader)
    return failure("WebView2Loader.dll could not be loaded (error " + std::to_string(::GetLastError()) + ")");

  runtime.create_environment = reinterpret_cast<webview2::CreateEnvironmentWithOptions>(
      reinterpret_cast<void*>(::GetProcAddress(runtime.loader.get(), "CreateCoreWebView2EnvironmentWithOptions")));
  const auto get_version = reinterpret_cast<GetVersionFn>(
      reinterpret_cast<void*>(::GetProcAddress(runtime.loader.get(), "GetAvailableCoreWebView2BrowserVersionString")));
  if (runtime.create_environment == nullptr || get_version == nullptr)
    return failure("WebView2Loader.dll lacks CreateCoreWebView2EnvironmentWithOptions");

  LPWSTR version = nullptr;
  const HRESULT found = get_version(nullptr, &version);
  // A call that succeeds but gives no version string counts as no runtime as well.
  if (FAILED(found) || version == nullptr)
    return failure("no WebView2 runtime is installed (" + hresult_text(found) + ")");
  // Converted before the string is freed, since the caller owns it.
  runtime.version = platform::windows_impl::to_utf8(version);
  ::CoTaskMemFree(version);
  return runtime;
}

std::wstring missing_runtime_text(const std::string& detail) {
  return L"Для работы KORVEN нужна среда Microsoft Edge WebView2 Runtime, но она не найдена.\n\n"
         L"Установите «Microsoft Edge WebView2 Runtime» (Evergreen) с сайта Microsoft:\n"
         L"https://developer.microsoft.com/microsoft-edge/webview2/\n"
         L"и запустите KORVEN снова.\n\n"
         L"Подробности: " +
         platform::windows_impl::to_wide(detail);
}

}  // namespace korven::shell::windows_shell
